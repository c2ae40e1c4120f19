#pragma once

#include "OpenAIWhisper.h"
#include "UploadDatei.h"
#include "core/Transcriber.h"

#include <QHash>
#include <atomic>
#include <chrono>
#include <memory>

// A long recording (a meeting) transcribed by OpenAI's service in parts cut at pauses, one
// request after the other, joined in order. What was recognised stays known to this object:
// asked again for the same recording, it sends only the parts that failed.
class WhisperInTeilen final : public FileTranscriber {
public:
    // What one request may carry.
    struct Grenzen {
        qint64 bytes = OpenAIWhisper::maxBytes;
        // The service writes at most 2000 tokens an answer, about ten minutes of speech.
        std::chrono::seconds dauer = std::chrono::minutes(8);
    };
    // The recording's parts; runs on a worker thread, and stops once `abbruch` is set.
    using Zerleger = std::function<std::expected<std::vector<UploadDatei::Teil>, Fehler>(
        const QString& pfad, qint64 hoechstensBytes, std::int64_t hoechstensProben, const std::atomic<bool>& abbruch)>;

    // `typ`, `dateiname`: of the uploaded parts, as Zerleger makes them.
    WhisperInTeilen(OpenAIWhisper whisper, Zerleger zerleger, QByteArray typ, QByteArray dateiname, Grenzen grenzen);
    ~WhisperInTeilen() override;

    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) override;
    void setFortschritt(std::function<void(int prozent)> fortschritt) override
    {
        m_fortschritt = std::move(fortschritt);
    }
    // A request under way still ends on its own; nothing more is sent.
    void abbrechen() override { *m_abbruch = true; }

private:
    OpenAIWhisper m_whisper;
    Zerleger m_zerleger;
    QByteArray m_typ;
    QByteArray m_dateiname;
    Grenzen m_grenzen;
    std::function<void(int)> m_fortschritt;
    // Shared with the worker, which may still read it after this object is gone.
    std::shared_ptr<std::atomic<bool>> m_abbruch = std::make_shared<std::atomic<bool>>(false);
    QHash<QByteArray, QString> m_erkannt; // by the part's samples
};
