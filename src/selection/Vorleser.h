#pragma once

#include "core/Http.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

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
    // More of a selection than this (user-perceived characters) is not read.
    static constexpr qsizetype maxZeichen = 20000;

    // The parts to speak: whole sentences gathered up to 250 characters for the first part
    // (so speech starts soon) and 1200 for the others; a longer sentence is split at its
    // spaces, a longer word cut.
    static QStringList zerlegen(const QString& text);

    // The text spoken by `stimme` as the bytes of a WAV file (16-bit mono, 24000 Hz).
    static QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(
        QString text, QString key, QString model, QString stimme, HttpDienst dienst);

    // A 44-byte WAV header for 16-bit mono samples at `rate`, then `pcm` unchanged.
    static QByteArray wav(const QByteArray& pcm, quint32 rate);
};
