#pragma once

#include "core/Transcriber.h"
#include "platform/Spracherkennung.h"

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

    // Starts the worker at once; `onUpdate` is called on the worker thread.
    LiveTranscriber(
        Spracherkennung& erkennung, QString language, QString vocabulary, std::function<void(QString)> onUpdate);
    ~LiveTranscriber() override;

    void append(AudioBufferKopie buffer) override;
    QCoro::Task<std::expected<QString, Fehler>> finish() override;
    void cancel() override;

    // The hint words of a comma-separated list, trimmed, empty ones dropped.
    static QStringList hinweisWoerter(const QString& vocabulary);

private:
    std::expected<QString, Fehler> arbeiten();
    std::optional<AudioBufferKopie> naechster();
    void schliessen(bool abbrechen);

    Spracherkennung& m_erkennung;
    const QString m_language;
    const QString m_vocabulary;
    const std::function<void(QString)> m_onUpdate;

    std::mutex m_mutex;
    std::condition_variable m_neu;
    std::deque<AudioBufferKopie> m_eingang;
    bool m_geschlossen = false;
    bool m_abgebrochen = false;

    std::expected<QString, Fehler> m_ergebnis = QString();
    std::unique_ptr<QThread> m_worker;
};
