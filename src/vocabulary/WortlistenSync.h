#pragma once

#include "SyncOrdnerDatei.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class AppSettings;
class EinstellungsSpeicher;
// Keeps the word list in step with the user's other computers through the sync folder of
// the setting "wortlisteOrdner": merges both lists once when syncing starts, takes over the
// shared list when another computer changes it (and this one did not), and shares the local
// one when it changes here and the file still holds what we last saw; when both changed,
// both are merged. A shared list without entries never replaces ours. Before the shared list
// replaces ours, ours is kept in `vorherOrdner` (the last five), so it can be restored by hand.
// One look at the folder at a time; what comes up meanwhile is looked at afterwards.
class WortlistenSync final : public QObject {
    Q_OBJECT
    // Why syncing rests, for under the folder setting; empty while it works.
    Q_PROPERTY(QString hinweis READ hinweis NOTIFY hinweisChanged)
    // A look at the folder is under way (or waiting for the one before it).
    Q_PROPERTY(bool beschaeftigt READ beschaeftigt NOTIFY beschaeftigtChanged)
public:
    static constexpr int vorherAnzahl = 5;
    // $XDG_DATA_HOME/velodikt/wortliste-vorher
    static QString standardVorherOrdner();

    WortlistenSync(EinstellungsSpeicher& speicher, AppSettings& settings, QString vorherOrdner = standardVorherOrdner(),
        SyncOrdnerDatei::Leser leser = {}, QObject* parent = nullptr);
    ~WortlistenSync() override;

    QString hinweis() const { return m_hinweis; }
    bool beschaeftigt() const { return m_laeuft; }

    // Both lists in one: the entries of `a` in their order, then those of `b` that `a` lacks
    // (compared without case), trimmed and joined with ", ".
    static QString vereinigen(const QString& a, const QString& b);

    // Starts following the setting and the folder; later calls do nothing.
    void start();

Q_SIGNALS:
    void hinweisChanged();
    void beschaeftigtChanged();

private:
    using Stand = SyncOrdnerDatei::Stand;

    void ordnerFolgen();
    void lokalGeaendert();
    void anstossen();
    static QCoro::Task<> abarbeiten(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei);
    static QCoro::Task<> ersterAbgleich(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei);
    static QCoro::Task<> vonAussen(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei);
    static QCoro::Task<> teilen(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei);
    // The first merge with the file as read.
    static QCoro::Task<> abgleichen(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei, Stand stand);
    static QCoro::Task<bool> schreiben(
        QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei, QString liste, Stand grundlage);
    QString lokal() const;
    // The file as it is now, read away from this thread; a non-file there pauses syncing
    // (said once).
    static QCoro::Task<std::optional<Stand>> lesen(
        QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei);
    // Whether `self` still syncs with `datei` (it may be gone, or follow another folder now).
    static bool nochDabei(const QPointer<WortlistenSync>& self, const std::shared_ptr<SyncOrdnerDatei>& datei);
    bool pruefen(const Stand& stand); // a non-file pauses syncing
    void setHinweis(const QString& hinweis);
    void uebernehmen(const QString& liste); // the local list becomes `liste`
    void vorherBehalten(const QString& liste);

    EinstellungsSpeicher& m_speicher;
    AppSettings& m_settings;
    QString m_vorherOrdner;
    SyncOrdnerDatei::Leser m_leser;
    bool m_gestartet = false;
    bool m_abgeglichen = false; // both lists were merged once for this folder
    QString m_abgeglichenListe; // the local list as it was at the last sync
    QString m_ordner;
    QString m_hinweis;
    std::shared_ptr<SyncOrdnerDatei> m_datei;
    // What waits for a look at the folder.
    bool m_ersterWartet = false;
    bool m_aussenWartet = false;
    bool m_lokalWartet = false;
    bool m_laeuft = false;
};
