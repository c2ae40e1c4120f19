#pragma once

#include "core/Transcriber.h"
#include "platform/Spracherkennung.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

// Recognises speech while the user is still speaking: takes copies of the captured
// buffers, converts them to the recogniser's format on a worker thread, reports the running
// text and yields the final text once the input is finished.
class LiveTranscriber final : public LiveSitzung {
public:
    struct Err {
        enum class Art { unsupportedLanguage, noAudioFormat };
        Art art;
        QString language;
        QString errorDescription() const;
        operator Fehler() const { return Fehler(errorDescription()); }
    };

    // Starts the worker at once; `onUpdate` is called on the worker thread. `erkennung`
    // must outlive the worker, which may still be winding down after this object is gone.
    LiveTranscriber(
        Spracherkennung& erkennung, QString language, QString vocabulary, std::function<void(QString)> onUpdate);
    // Never waits for the worker (it may be loading a model): it is told to stop and ends
    // on its own.
    ~LiveTranscriber() override;

    void append(AudioBufferKopie buffer) override;
    QCoro::Task<std::expected<QString, Fehler>> finish() override;
    void cancel() override;

    // The hint words of a comma-separated list, trimmed, empty ones dropped.
    static QStringList hinweisWoerter(const QString& vocabulary);

private:
    // What the worker uses; it holds it as long as it runs.
    struct Geteilt {
        Spracherkennung* erkennung;
        QString language;
        QString vocabulary;
        std::function<void(QString)> onUpdate;

        std::mutex mutex;
        std::condition_variable neu;
        std::deque<AudioBufferKopie> eingang;
        bool geschlossen = false;
        bool abgebrochen = false;
        std::expected<QString, Fehler> ergebnis = QString();
        QPromise<void> fertig;

        std::expected<QString, Fehler> arbeiten();
        std::optional<AudioBufferKopie> naechster();
        void schliessen(bool abbrechen);
    };

    std::shared_ptr<Geteilt> m_geteilt;
    QPointer<QThread> m_worker;
    // Ends when the worker has its result. Waiting on the thread's `finished` signal instead
    // misses a thread that ends between the check and the connection, and waits forever.
    QFuture<void> m_fertig;
};
