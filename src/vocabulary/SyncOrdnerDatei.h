#pragma once

#include "platform/Dateien.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;
class SyncOrdnerWache;

// The word list as a small JSON file ({"vocabulary": "…"}) in a folder that a file-sync
// tool (Nextcloud, Syncthing, a network share) keeps the same on the user's computers.
// Written through a file of our own renamed over it; changes by others are noticed through
// the folder (sync tools replace files by renaming), our own writes are not reported, and a
// file that is half-written or unreadable counts only once it is complete. Others write
// this folder: a link, FIFO or other non-file at the path is neither read nor replaced.
// Other files there (conflict copies) are left alone.
//
// A network share may stall any call on it for minutes: the folder is read, written and
// watched on a thread of its own, never on the calling one.
class SyncOrdnerDatei final : public QObject {
    Q_OBJECT
public:
    static const QString dateiName;
    static constexpr qint64 maxBytes = 1 << 20;

    // How the file is read (the real folder unless told otherwise).
    using Leser = std::function<Dateien::Gelesen(const QString& pfad, qint64 maxBytes)>;

    struct Stand {
        enum Art { fehlt, unvollstaendig, keineDatei, lesbar } art = fehlt;
        QString liste;
        QByteArray roh; // the file's bytes, for Art::lesbar and unvollstaendig
    };

    explicit SyncOrdnerDatei(const QString& ordner, Leser leser = {}, QObject* parent = nullptr);
    ~SyncOrdnerDatei() override;

    QString pfad() const { return m_pfad; }
    QCoro::Task<Stand> lesen() const;
    // Replaces the file, when it still is as read in `grundlage`; false when it could not or
    // must not (no regular file there, or changed meanwhile: then it is looked at again).
    QCoro::Task<bool> schreiben(QString liste, Stand grundlage);
    // The file holds what we last wrote or took in (or there is none and we never saw one).
    bool unveraendert(const Stand& stand) const { return stand.roh == m_bekannt; }
    // What we took in, so it is not reported again.
    void gesehen(const Stand& stand) { m_bekannt = stand.roh; }

    // What a file's bytes say.
    static Stand auswerten(const Dateien::Gelesen& gelesen);

Q_SIGNALS:
    // Something changed in the folder (a burst of file events is reported once).
    void veraendert();

private:
    static QCoro::Task<bool> schreibenFuer(QPointer<SyncOrdnerDatei> self, QString liste, Stand grundlage);
    void beobachten();
    // Runs `arbeit` on the folder's thread, after what was asked there before.
    template<typename Arbeit> QFuture<std::invoke_result_t<Arbeit>> aufDemFaden(Arbeit arbeit) const;

    QString m_pfad;
    Leser m_leser;
    QThread* m_faden;
    SyncOrdnerWache* m_wache; // lives on m_faden
    QByteArray m_bekannt; // the content last read or written by us
};
