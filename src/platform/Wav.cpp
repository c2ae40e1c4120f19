/*
 * Writes the WAV header field by field in little-endian order and, for a complete file, puts the
 * samples behind it.
 */
#include "Wav.h"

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

QByteArray wavKopfPcm16(quint32 datenBytes, quint32 rate)
{
    QByteArray kopf;
    kopf.reserve(44);
    kopf.append("RIFF", 4);
    // The RIFF size leaves out the file's first 8 bytes: 44 - 8 = 36, so 1000 bytes of samples
    // give 1036.
    anhaengen32(kopf, datenBytes + 36);
    kopf.append("WAVE", 4);
    kopf.append("fmt ", 4);
    anhaengen32(kopf, 16);
    anhaengen16(kopf, 1); // linear PCM
    anhaengen16(kopf, 1); // mono
    anhaengen32(kopf, rate);
    // Bytes per second at 2 bytes a sample: 16000 Hz gives 32000.
    anhaengen32(kopf, rate * 2);
    anhaengen16(kopf, 2);
    anhaengen16(kopf, 16);
    kopf.append("data", 4);
    anhaengen32(kopf, datenBytes);
    return kopf;
}

QByteArray wavAusPcm16(const QByteArray& pcm, quint32 rate)
{
    QByteArray datei;
    datei.reserve(44 + pcm.size());
    datei.append(wavKopfPcm16(static_cast<quint32>(pcm.size()), rate));
    datei.append(pcm);
    return datei;
}
