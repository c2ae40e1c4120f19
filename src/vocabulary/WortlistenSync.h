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
// Written atomically; changes by others are noticed through the folder (sync tools replace
// files by renaming), our own writes are not reported, and a file that is half-written or
// unreadable counts only once it is complete. Other files there (conflict copies) are left
// alone.
class SyncOrdnerDatei final : public QObject {
    Q_OBJECT
public:
    static const QString dateiName;

    explicit SyncOrdnerDatei(const QString& ordner, QObject* parent = nullptr);

    QString pfad() const { return m_pfad; }
    // The list the file holds, when it is there, complete and readable.
    std::optional<QString> lesen();
    bool vorhanden() const;
    bool schreiben(const QString& liste);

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
};

// Keeps the word list in step with the user's other computers through the sync folder of
// the setting "wortlisteOrdner": merges both lists once when syncing starts, takes over the
// shared list when another computer changes it, and shares the local one when it changes
// here.
class WortlistenSync final : public QObject {
    Q_OBJECT
public:
    WortlistenSync(DefaultsStore& defaults, AppSettings& settings, QObject* parent = nullptr);
    ~WortlistenSync() override;

    // Both lists in one: the entries of `a` in their order, then those of `b` that `a` lacks
    // (compared without case), trimmed and joined with ", ".
    static QString vereinigen(const QString& a, const QString& b);

    // Starts following the setting and the folder; later calls do nothing.
    void start();

private:
    void ordnerFolgen();
    void ersterAbgleich();
    void vonAussenGeaendert();
    void lokalGeaendert();
    QString lokal() const;

    DefaultsStore& m_defaults;
    AppSettings& m_settings;
    bool m_gestartet = false;
    bool m_abgeglichen = false; // both lists were merged once for this folder
    QString m_ordner;
    std::unique_ptr<SyncOrdnerDatei> m_datei;
};
