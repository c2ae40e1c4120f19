/*
 * Assembles a complete WAV file in one buffer, the header first and then the samples as they come.
 */
#include "Wiedergabe.h"

#include <QtEndian>

namespace {

void anhaengen32(QByteArray& b, quint32 wert)
{
    char roh[4];
    qToLittleEndian(wert, roh);
    b.append(roh, 4);
}

void anhaengen16(QByteArray& b, quint16 wert)
{
    char roh[2];
    qToLittleEndian(wert, roh);
    b.append(roh, 2);
}

} // namespace

QByteArray wavAusPcm16(const QByteArray& pcm, quint32 rate)
{
    const auto laenge = static_cast<quint32>(pcm.size());
    QByteArray datei;
    // Room for header and samples at once, so the appends need not reallocate.
    datei.reserve(44 + pcm.size());
    datei.append("RIFF", 4);
    // Counts what follows this field: 3200 bytes of samples give 3236.
    anhaengen32(datei, laenge + 36);
    datei.append("WAVE", 4);
    datei.append("fmt ", 4);
    anhaengen32(datei, 16);
    anhaengen16(datei, 1); // linear PCM
    anhaengen16(datei, 1); // mono
    anhaengen32(datei, rate);
    anhaengen32(datei, rate * 2);
    // Bytes per frame, then bits per sample.
    anhaengen16(datei, 2);
    anhaengen16(datei, 16);
    datei.append("data", 4);
    anhaengen32(datei, laenge);
    datei.append(pcm);
    return datei;
}
