#pragma once

#include "core/Http.h"

#include <QCoroTask>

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

    OpenAIWhisper(QString apiKey, QString model, QString language, QString prompt, HttpDienst api);

    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) const;

    // The request body for these fields and file bytes, between "--" + boundary lines.
    QByteArray body(const QByteArray& boundary, const QByteArray& wav) const;

private:
    QString m_apiKey;
    QString m_model;
    QString m_language;
    QString m_prompt;
    HttpDienst m_api;
};
