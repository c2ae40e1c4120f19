#pragma once

#include "core/Http.h"

#include <QCoroTask>
#include <functional>
#include <optional>

// Why the OpenAI transcription failed.
struct TranscriptionError {
    QString nachricht;

    static TranscriptionError badResponse(QString nachricht) { return {std::move(nachricht)}; }
    QString errorDescription() const { return QStringLiteral("OpenAI-Fehler: ") + nachricht; }
    operator Fehler() const { return Fehler(errorDescription()); }
};

// Turns a recording into text with OpenAI's transcription service (one multipart upload).
class OpenAIWhisper {
public:
    static constexpr qint64 maxBytes = 25 * 1024 * 1024;

    // The WAV bytes uploaded for a recording; `zuGross` when they would exceed the limit.
    struct UploadDaten {
        QByteArray daten; // the file's bytes
        bool zuGross = false;
        std::optional<Fehler> fehler;
        QByteArray typ = "audio/wav";
        QByteArray dateiname = "audio.wav";
    };
    // Runs on a worker thread: it may read and convert a long recording.
    using UploadLeser = std::function<UploadDaten(const QString& wavPfad, qint64 hoechstens)>;
    // The recording's bytes as they are.
    static UploadDaten unveraendert(const QString& wavPfad, qint64 hoechstens);

    OpenAIWhisper(QString apiKey, QString model, QString language, QString prompt, HttpDienst api,
        UploadLeser leser = &OpenAIWhisper::unveraendert);

    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) const;
    // The text of these bytes, uploaded as they are.
    QCoro::Task<std::expected<QString, Fehler>> senden(UploadDaten daten) const;

    // The text of the service's answer.
    static std::expected<QString, Fehler> auswerten(const HttpAntwort& antwort);

    // The request body for these fields and file bytes, between "--" + boundary lines.
    QByteArray body(const QByteArray& boundary, const QByteArray& wav, const QByteArray& typ = "audio/wav",
        const QByteArray& dateiname = "audio.wav") const;

private:
    QString m_apiKey;
    QString m_model;
    QString m_language;
    QString m_prompt;
    HttpDienst m_api;
    UploadLeser m_leser;
};
