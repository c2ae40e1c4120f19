#pragma once

#include <QByteArray>

// The bytes of a WAV file. (A struct of its own: g++ 12 cannot compare an expected
// QByteArray inside a coroutine's promise.)
struct WavDatei {
    QByteArray daten;
};

// A 44-byte WAV header for 16-bit mono samples at `rate`, then `pcm` unchanged.
QByteArray wavAusPcm16(const QByteArray& pcm, quint32 rate);
// That header alone, for `datenBytes` of samples.
QByteArray wavKopfPcm16(quint32 datenBytes, quint32 rate);
