/*
 * Turns a sound file into a complete 16-bit mono PCM WAV held in memory, giving up once the result
 * would exceed a byte limit. umwandeln reads the source piece by piece, sends every piece through
 * one converter and appends the samples behind 44 bytes left free. kopf fills those bytes last,
 * when the real length is known.
 */
#include "UploadWav.h"

#include "SoxrKonverter.h"
#include "WavLeser.h"

#include <QtEndian>
#include <cmath>

namespace {

constexpr qint64 kopfBytes = 44;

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

QByteArray UploadWav::kopf(qint64 proben, int rate)
{
    const quint32 daten = quint32(proben * 2);
    QByteArray b;
    b.reserve(kopfBytes);
    b += "RIFF";
    // A RIFF size leaves out its own first 8 bytes: 44 - 8 = 36. With 1000 samples, daten is 2000
    // and this field 2036.
    anhaengen32(b, 36 + daten);
    b += "WAVEfmt ";
    anhaengen32(b, 16);
    anhaengen16(b, 1); // PCM
    anhaengen16(b, 1); // mono
    anhaengen32(b, quint32(rate));
    anhaengen32(b, quint32(rate * 2));
    anhaengen16(b, 2);
    anhaengen16(b, 16);
    b += "data";
    anhaengen32(b, daten);
    return b;
}

UploadWav::Ergebnis UploadWav::umwandeln(const QString& pfad, qint64 hoechstens)
{
    auto leser = WavLeser::oeffnen(pfad);
    if (!leser)
        return {{}, false, leser.error()};
    const AudioFormat von = (*leser)->format();
    // Known from the header, before anything is converted.
    const double proben = std::ceil(double((*leser)->frames()) * format.sampleRate / von.sampleRate);
    // Compared as double, so a huge frame count cannot overflow here or in the later reserve.
    if (kopfBytes + proben * 2 > double(hoechstens))
        return {{}, true, std::nullopt};

    const std::unique_ptr<SoxrKonverter> konverter = SoxrKonverter::fuerDatei(von, format);
    if (!konverter)
        return {{}, false, Fehler(QStringLiteral("Aufnahme ohne gültiges Format"))};
    QByteArray wav;
    // A little over what the resampler gives back, so the buffer is never grown.
    wav.reserve(qsizetype(kopfBytes + proben * 2 + 8192));
    wav.resize(kopfBytes);
    const auto dazu = [&wav](const std::vector<std::int16_t>& teil) {
        // The resampler holds back the start of a short piece: nothing (and no buffer) yet.
        if (teil.empty())
            return;
        // The old end is noted before growing; data() is asked for after it, since resize may move
        // the bytes.
        const qsizetype bisher = wav.size();
        wav.resize(bisher + qsizetype(teil.size()) * 2);
        qToLittleEndian<std::int16_t>(teil.data(), qsizetype(teil.size()), wav.data() + bisher);
    };
    for (AudioBuffer stueck; (stueck = (*leser)->naechstes()).frames > 0;) {
        auto pcm = konverter->convert(stueck);
        if (!pcm)
            return {{}, false, pcm.error()};
        dazu(*pcm);
        // The header may claim fewer frames than the file holds.
        if (wav.size() > hoechstens)
            return {{}, true, std::nullopt};
    }
    // The resampler still holds the tail of the stream, so this comes after the last piece and
    // before the length is taken.
    auto rest = konverter->rest();
    if (!rest)
        return {{}, false, rest.error()};
    dazu(*rest);
    if (wav.size() > hoechstens)
        return {{}, true, std::nullopt};
    // Counts the samples really written, not those the source header promised.
    wav.replace(0, kopfBytes, kopf((wav.size() - kopfBytes) / 2, int(format.sampleRate)));
    return {wav, false, std::nullopt};
}
