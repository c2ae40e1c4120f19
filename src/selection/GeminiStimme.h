#pragma once

#include "core/Http.h"
#include "platform/Fehler.h"
#include "platform/Wav.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QString>
#include <expected>

// Gemini's speech: a text spoken by one of its voices, as a WAV file.
namespace GeminiStimme {

inline const QString model = QStringLiteral("gemini-3.8-flash-tts");
inline const QString stimme = QStringLiteral("Kore");

// The text spoken by `stimme` as the bytes of a WAV file (16-bit mono, 24000 Hz).
QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(
    QString text, QString key, QString model, QString stimme, HttpDienst dienst);

// The speech among the parts of Gemini's answer, as a WAV file.
std::expected<WavDatei, Fehler> audio(const QJsonArray& teile);

} // namespace GeminiStimme
