#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

class AppSettings;
class DefaultsStore;

// The word list as a small JSON file ({"vocabulary": "…"}) in a folder that a file-sync
// tool (Nextcloud, Syncthing, a network share) keeps the same on the user's computers.
// Written through a file of our own renamed over it; changes by others are noticed through
// the folder (sync tools replace files by renaming), our own writes are not reported, and a
// file that is half-written or unreadable counts only once it is complete. Others write
// this folder: a link, FIFO or other non-file at the path is neither read nor replaced.
// Other files there (conflict copies) are left alone.
class SyncOrdnerDatei final : public QObject {
    Q_OBJECT
public:
    static const QString dateiName;
    static constexpr qint64 maxBytes = 1 << 20;

    struct Stand {
        enum Art { fehlt, unvollstaendig, keineDatei, lesbar } art = fehlt;
        QString liste;
        QByteArray roh; // the file's bytes, for Art::lesbar and unvollstaendig
    };

    explicit SyncOrdnerDatei(const QString& ordner, QObject* parent = nullptr);

    QString pfad() const { return m_pfad; }
    Stand lesen() const;
    // Replaces the file, when it still is as read in `grundlage`; false when it could not or
    // must not (no regular file there, or changed meanwhile: then it is looked at again).
    bool schreiben(const QString& liste, const Stand& grundlage);
    // The file holds what we last wrote or took in (or there is none and we never saw one).
    bool unveraendert(const Stand& stand) const { return stand.roh == m_bekannt; }
    // What we took in, so it is not reported again.
    void gesehen(const Stand& stand) { m_bekannt = stand.roh; }

Q_SIGNALS:
    // Someone else changed the list in the file.
    void vonAussenGeaendert();

private:
    void beobachten();
    void pruefen();

    QString m_ordner;
    QString m_pfad;
    QFileSystemWatcher m_waechter;
    QTimer m_ruhe; // a burst of file events is checked once
    QByteArray m_bekannt; // the content last read or written by us
    bool m_ordnerDa = false;
};

// Keeps the word list in step with the user's other computers through the sync folder of
// the setting "wortlisteOrdner": merges both lists once when syncing starts, takes over the
// shared list when another computer changes it (and this one did not), and shares the local
// one when it changes here and the file still holds what we last saw; when both changed,
// both are merged. A shared list without entries never replaces ours. Before the shared list
// replaces ours, ours is kept in `vorherOrdner` (the last five), so it can be restored by hand.
class WortlistenSync final : public QObject {
    Q_OBJECT
    // Why syncing rests, for under the folder setting; empty while it works.
    Q_PROPERTY(QString hinweis READ hinweis NOTIFY hinweisChanged)
public:
    static constexpr int vorherAnzahl = 5;
    // $XDG_DATA_HOME/velodikt/wortliste-vorher
    static QString standardVorherOrdner();

    WortlistenSync(DefaultsStore& defaults, AppSettings& settings, QString vorherOrdner = standardVorherOrdner(),
        QObject* parent = nullptr);
    ~WortlistenSync() override;

    QString hinweis() const { return m_hinweis; }

    // Both lists in one: the entries of `a` in their order, then those of `b` that `a` lacks
    // (compared without case), trimmed and joined with ", ".
    static QString vereinigen(const QString& a, const QString& b);

    // Starts following the setting and the folder; later calls do nothing.
    void start();

Q_SIGNALS:
    void hinweisChanged();

private:
    void ordnerFolgen();
    void ersterAbgleich();
    void vonAussenGeaendert();
    void lokalGeaendert();
    QString lokal() const;
    // The file as it is now; a non-file there pauses syncing (said once).
    std::optional<SyncOrdnerDatei::Stand> lesen();
    bool schreiben(const QString& liste, const SyncOrdnerDatei::Stand& grundlage);
    void setHinweis(const QString& hinweis);
    void uebernehmen(const QString& liste); // the local list becomes `liste`
    void vorherBehalten(const QString& liste);

    DefaultsStore& m_defaults;
    AppSettings& m_settings;
    QString m_vorherOrdner;
    bool m_gestartet = false;
    bool m_abgeglichen = false; // both lists were merged once for this folder
    QString m_abgeglichenListe; // the local list as it was at the last sync
    QString m_ordner;
    QString m_hinweis;
    std::unique_ptr<SyncOrdnerDatei> m_datei;
};
