#include "UploadWav.h"

#include "SoxrKonverter.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <sndfile.h>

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

struct SndfileZu {
    void operator()(SNDFILE* d) const { sf_close(d); }
};

} // namespace

QByteArray UploadWav::kopf(qint64 proben, int rate)
{
    const quint32 daten = quint32(proben * 2);
    QByteArray b;
    b.reserve(kopfBytes);
    b += "RIFF";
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
    SF_INFO info {};
    const std::unique_ptr<SNDFILE, SndfileZu> datei(sf_open(QFile::encodeName(pfad).constData(), SFM_READ, &info));
    if (!datei)
        return {{}, false,
            Fehler(QStringLiteral("Die Aufnahme %1 ließ sich nicht lesen: %2")
                       .arg(pfad, QString::fromLocal8Bit(sf_strerror(nullptr))))};
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0)
        return {{}, false, Fehler(QStringLiteral("Aufnahme ohne gültiges Format"))};
    // A little over what the resampler gives back, so the buffer is never grown.
    const double proben = std::ceil(double(info.frames) * format.sampleRate / info.samplerate);
    if (kopfBytes + proben * 2 > double(hoechstens))
        return {{}, true, std::nullopt};

    const std::unique_ptr<SoxrKonverter> konverter
        = SoxrKonverter::fuerDatei({double(info.samplerate), info.channels}, format);
    if (!konverter)
        return {{}, false, Fehler(QStringLiteral("Aufnahme ohne gültiges Format"))};
    QByteArray wav;
    wav.reserve(qsizetype(kopfBytes + proben * 2 + 8192));
    wav.resize(kopfBytes);
    const auto dazu = [&wav](const std::vector<std::int16_t>& teil) {
        const qsizetype bisher = wav.size();
        wav.resize(bisher + qsizetype(teil.size()) * 2);
        qToLittleEndian<std::int16_t>(teil.data(), qsizetype(teil.size()), wav.data() + bisher);
    };
    const AudioFormat von {double(info.samplerate), info.channels};
    std::vector<float> stueck(size_t(info.samplerate) * size_t(info.channels));
    for (sf_count_t n; (n = sf_readf_float(datei.get(), stueck.data(), info.samplerate)) > 0;) {
        auto pcm = konverter->convert(AudioBuffer {von, stueck.data(), qsizetype(n)});
        if (!pcm)
            return {{}, false, pcm.error()};
        dazu(*pcm);
    }
    auto rest = konverter->rest();
    if (!rest)
        return {{}, false, rest.error()};
    dazu(*rest);
    if (wav.size() > hoechstens)
        return {{}, true, std::nullopt};
    wav.replace(0, kopfBytes, kopf((wav.size() - kopfBytes) / 2, int(format.sampleRate)));
    return {wav, false, std::nullopt};
}
