/*
 * Converts a whole recording to 16 kHz mono for upload, as WAV or Opus, and gives up as soon as
 * the result exceeds the byte limit. umwandeln() opens the file and then takes one of two paths:
 * Opus goes through alsOpus() and the pump umsetzen(), while WAV is collected in a single buffer
 * right here. On both, the converter's remainder has to follow the last piece, and the size is
 * checked again after it.
 */
#include "UploadWav.h"

#include "platform/AudioSystem.h"
#include "platform/Spracherkennung.h"
#include "platform/Wav.h"

#include <QtEndian>
#include <cmath>
#include <functional>

namespace {

constexpr qint64 kopfBytes = 44;

} // namespace

QByteArray UploadWav::kopf(qint64 proben, int rate)
{
    // The header counts bytes, and a 16-bit mono sample has two.
    return wavKopfPcm16(quint32(proben * 2), quint32(rate));
}

namespace {

// Read, converted and handed on a piece at a time; `weiter` says false once it is too much.
std::optional<Fehler> umsetzen(AudioLesedatei& leser, AudioKonverter& konverter,
    const std::function<bool(const std::vector<std::int16_t>&)>& weiter, bool& zuGross)
{
    for (AudioBuffer stueck; (stueck = leser.naechstes()).frames > 0;) {
        auto pcm = konverter.convert(stueck);
        if (!pcm)
            return pcm.error();
        // The callback also says false after a failed write, so zuGross alone does not prove that
        // the size was the reason.
        if (!weiter(*pcm)) {
            zuGross = true;
            return std::nullopt;
        }
    }
    auto rest = konverter.rest();
    if (!rest)
        return rest.error();
    // The remainder counts towards the limit like the pieces before it.
    zuGross = !weiter(*rest);
    return std::nullopt;
}

UploadWav::Ergebnis alsOpus(AudioSystem& audio, AudioLesedatei& leser, AudioKonverter& konverter, qint64 hoechstens)
{
    auto kodierer = audio.opusKodierer(int(UploadWav::format.sampleRate), UploadWav::opusBitrate);
    if (!kodierer)
        return {{}, false, kodierer.error()};
    std::optional<Fehler> schreibfehler;
    bool zuGross = false;
    const std::optional<Fehler> fehler = umsetzen(
        leser, konverter,
        [&](const std::vector<std::int16_t>& teil) {
            // A piece may convert to nothing yet; the encoder is then left alone and reading goes
            // on.
            if (teil.empty())
                return true;
            if (auto geschrieben = (*kodierer)->schreiben(teil); !geschrieben)
                schreibfehler = geschrieben.error();
            return !schreibfehler && (*kodierer)->groesse() <= hoechstens;
        },
        zuGross);
    // Looked at before zuGross, so that a write error is reported as such and not as a recording
    // that is too large.
    if (fehler || schreibfehler)
        return {{}, false, fehler ? fehler : schreibfehler};
    if (zuGross)
        return {{}, true, std::nullopt};
    auto datei = (*kodierer)->beenden();
    if (!datei)
        return {{}, false, datei.error()};
    // The counted bytes are the uploaded ones.
    if (datei->size() > hoechstens)
        return {{}, true, std::nullopt};
    return {*datei, false, std::nullopt};
}

} // namespace

UploadWav::Ergebnis UploadWav::umwandeln(
    AudioSystem& audio, Spracherkennung& erkennung, const QString& pfad, qint64 hoechstens, Art art)
{
    auto leser = audio.dateiZumLesen(pfad);
    if (!leser)
        return {{}, false, leser.error()};
    const AudioFormat von = (*leser)->format();
    if (art == Art::opus) {
        const std::unique_ptr<AudioKonverter> konverter = erkennung.konverter(von, format);
        if (!konverter)
            return {{}, false, Fehler(QStringLiteral("Aufnahme ohne gültiges Format"))};
        return alsOpus(audio, **leser, *konverter, hoechstens);
    }
    // Known from the header, before anything is converted.
    const double proben = std::ceil(double((*leser)->frames()) * format.sampleRate / von.sampleRate);
    // One second at 44.1 kHz becomes 16000 samples, so 32044 bytes with the header. Exactly the
    // limit still passes.
    if (kopfBytes + proben * 2 > double(hoechstens))
        return {{}, true, std::nullopt};

    const std::unique_ptr<AudioKonverter> konverter = erkennung.konverter(von, format);
    if (!konverter)
        return {{}, false, Fehler(QStringLiteral("Aufnahme ohne gültiges Format"))};
    QByteArray wav;
    // A little over what the resampler gives back, so the buffer is never grown.
    wav.reserve(qsizetype(kopfBytes + proben * 2 + 8192));
    // Holds the place of the header, so that the samples can be appended behind it while their
    // number is still open.
    wav.resize(kopfBytes);
    const auto dazu = [&wav](const std::vector<std::int16_t>& teil) {
        // The resampler holds back the start of a short piece: nothing (and no buffer) yet.
        if (teil.empty())
            return;
        const qsizetype bisher = wav.size();
        // Grown first, then filled from the old end on. The samples are written little-endian, as
        // WAV requires.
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
    // Fetched after the last piece, since the converter may still hold samples back; without them
    // the end of the recording would be cut off.
    auto rest = konverter->rest();
    if (!rest)
        return {{}, false, rest.error()};
    dazu(*rest);
    if (wav.size() > hoechstens)
        return {{}, true, std::nullopt};
    // Written last, from the bytes collected and not from the frames the source header claimed:
    // 320044 bytes less 44, halved, are 160000 samples.
    wav.replace(0, kopfBytes, kopf((wav.size() - kopfBytes) / 2, int(format.sampleRate)));
    return {wav, false, std::nullopt};
}
