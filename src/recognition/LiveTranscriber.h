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

// Recognises speech while the user is still speaking: converts the captured buffers to
// 16 kHz mono as they come, queues at most `maxWarteSekunden` (two minutes) of them for a
// worker thread, reports the running text and yields the final text once the input is
// finished. When the recogniser falls further behind, later audio is left out
// (vollstaendig() turns false) rather than held in memory.
class LiveTranscriber final : public LiveSitzung {
public:
    // What the queue holds: the recogniser's input.
    static constexpr AudioFormat warteFormat {16000, 1};
    static constexpr int standardWarteSekunden = 120;

    struct Err {
        enum class Art { unsupportedLanguage, noAudioFormat };
        Art art;
        QString language;
        QString errorDescription() const;
        operator Fehler() const { return Fehler(errorDescription()); }
    };

    // Starts the worker at once; `onUpdate` is called on the worker thread. `erkennung`
    // must outlive the worker, which may still be winding down after this object is gone.
    LiveTranscriber(Spracherkennung& erkennung, QString language, QString vocabulary,
        std::function<void(QString)> onUpdate, int maxWarteSekunden = standardWarteSekunden);
    // Never waits for the worker (it may be loading a model): it is told to stop and ends
    // on its own.
    ~LiveTranscriber() override;

    void append(AudioBufferKopie buffer) override;
    QCoro::Task<std::expected<QString, Fehler>> finish() override;
    void cancel() override;
    bool vollstaendig() const override;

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
        std::deque<std::vector<std::int16_t>> eingang;
        qsizetype wartend = 0; // samples in `eingang`
        qsizetype maxWartend = 0;
        bool geschlossen = false;
        bool abgebrochen = false;
        bool ueberlaufen = false;
        std::expected<QString, Fehler> ergebnis = QString();
        QPromise<void> fertig;

        std::expected<QString, Fehler> arbeiten();
        std::optional<std::vector<std::int16_t>> naechster();
        void schliessen(bool abbrechen);
    };

    std::shared_ptr<Geteilt> m_geteilt;
    // The capture thread's: the conversion of the buffers as they come.
    std::unique_ptr<AudioKonverter> m_konverter;
    QPointer<QThread> m_worker;
    // Ends when the worker has its result. Waiting on the thread's `finished` signal instead
    // misses a thread that ends between the check and the connection, and waits forever.
    QFuture<void> m_fertig;
};
