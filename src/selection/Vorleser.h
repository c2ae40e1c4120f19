#pragma once

#include "core/Http.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The bytes of a playable WAV file. (A struct of its own: g++ 12 cannot compare an
// expected QByteArray inside a coroutine's promise.)
struct WavDatei {
    QByteArray daten;
};

// Reads text aloud. Speech comes from a Gemini text-to-speech model, one part of the text
// per request, as a playable WAV file.
class Vorleser {
public:
    static inline const QString model = QStringLiteral("gemini-3.8-flash-tts");
    static inline const QString stimme = QStringLiteral("Kore");

    // The text spoken by `stimme` as the bytes of a WAV file (16-bit mono, 24000 Hz).
    static QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(
        QString text, QString key, QString model, QString stimme, HttpDienst dienst);

    // A 44-byte WAV header for 16-bit mono samples at `rate`, then `pcm` unchanged.
    static QByteArray wav(const QByteArray& pcm, quint32 rate);
};
