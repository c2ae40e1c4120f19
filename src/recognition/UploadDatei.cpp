/*
 * Converts a recording to 16 kHz mono and encodes it, either as one file or in parts. umsetzen()
 * is the shared pump: it reads pieces, converts them and hands them to a callback that can stop
 * it. umwandeln() sends them through kodiert() into one encoder, while inTeilen() feeds a
 * Teilschnitt, whose two callbacks fill an encoder and close it at each cut. WavSammler offers WAV
 * through the same interface as the Opus encoder, so both kinds take the same path.
 */
#include "UploadDatei.h"

#include "Teilschnitt.h"
#include "platform/AudioSystem.h"
#include "platform/Spracherkennung.h"
#include "platform/Wav.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <cmath>
#include <functional>

namespace {

constexpr qint64 kopfBytes = 44;

} // namespace

QByteArray UploadDatei::kopf(qint64 proben, int rate)
{
    // Two bytes per sample: one second at 16 kHz is 16000 samples, so 32000 bytes of audio.
    return wavKopfPcm16(quint32(proben * 2), quint32(rate));
}

namespace {

// 16-bit mono samples as a WAV file, the AudioKodierer of the uncompressed upload.
class WavSammler final : public AudioKodierer {
public:
    // `erwartet`: samples to make room for at once, so the buffer is not grown as they come.
    explicit WavSammler(qint64 erwartet = 0)
    {
        m_wav.reserve(qsizetype(kopfBytes + erwartet * 2));
        // Room for the header, which beenden() fills in once the number of samples is known. Until
        // then these bytes have no meaning.
        m_wav.resize(kopfBytes);
    }
    std::expected<void, Fehler> schreiben(const std::vector<std::int16_t>& proben) override
    {
        const qsizetype bisher = m_wav.size();
        m_wav.resize(bisher + qsizetype(proben.size()) * 2);
        // WAV stores its samples little-endian, whatever the byte order of the machine.
        qToLittleEndian<std::int16_t>(proben.data(), qsizetype(proben.size()), m_wav.data() + bisher);
        return {};
    }
    // Includes the header, so it can be compared directly with an upload limit.
    qint64 groesse() const override { return m_wav.size(); }
    std::expected<QByteArray, Fehler> beenden() override
    {
        m_wav.replace(
            0, kopfBytes, UploadDatei::kopf((m_wav.size() - kopfBytes) / 2, int(UploadDatei::format.sampleRate)));
        // Gives the buffer away: the collector is used up after this.
        return std::move(m_wav);
    }

private:
    QByteArray m_wav;
};

// Read, converted and handed on a piece at a time; `weiter` says false once it is enough.
std::optional<Fehler> umsetzen(AudioLesedatei& leser, AudioKonverter& konverter,
    const std::function<bool(const std::vector<std::int16_t>&)>& weiter, bool& aufgehoert)
{
    // A piece without frames marks the end of the recording.
    for (AudioBuffer stueck; (stueck = leser.naechstes()).frames > 0;) {
        auto pcm = konverter.convert(stueck);
        if (!pcm)
            return pcm.error();
        if (!weiter(*pcm)) {
            aufgehoert = true;
            return std::nullopt;
        }
    }
    // The converter still holds the last samples; without them the end of the recording would be
    // missing. They pass through the callback too and can still exceed the limit.
    auto rest = konverter.rest();
    if (!rest)
        return rest.error();
    aufgehoert = !weiter(*rest);
    return std::nullopt;
}

// The recording through `kodierer`; empty (no error) once it is larger than `hoechstens`.
UploadDatei::Ergebnis kodiert(
    AudioKodierer& kodierer, AudioLesedatei& leser, AudioKonverter& konverter, qint64 hoechstens)
{
    std::optional<Fehler> schreibfehler;
    bool zuGross = false;
    const std::optional<Fehler> fehler = umsetzen(
        leser, konverter,
        [&](const std::vector<std::int16_t>& teil) {
            // The resampler holds back the start of a short piece: nothing yet.
            if (teil.empty())
                return true;
            // The callback can answer only yes or no, so the error itself is kept outside.
            if (auto geschrieben = kodierer.schreiben(teil); !geschrieben)
                schreibfehler = geschrieben.error();
            return !schreibfehler && kodierer.groesse() <= hoechstens;
        },
        zuGross);
    // Errors come first: a failed write also stops the pump and sets zuGross, and would otherwise
    // be reported as a recording that is too large.
    if (fehler || schreibfehler)
        return {{}, false, fehler ? fehler : schreibfehler};
    if (zuGross)
        return {{}, true, std::nullopt};
    auto datei = kodierer.beenden();
    if (!datei)
        return {{}, false, datei.error()};
    // The counted bytes are the uploaded ones.
    if (datei->size() > hoechstens)
        return {{}, true, std::nullopt};
    return {*datei, false, std::nullopt};
}

// Opus is sent at about a third of this; the rest is room for what the encoder spends on
// hard passages.
constexpr qint64 opusBytesJeSekundeHoechstens = UploadDatei::opusBitrate / 8 * 3;

} // namespace

UploadDatei::Ergebnis UploadDatei::umwandeln(
    AudioSystem& audio, Spracherkennung& erkennung, const QString& pfad, qint64 hoechstens, Art art)
{
    auto leser = audio.dateiZumLesen(pfad);
    if (!leser)
        return {{}, false, leser.error()};
    const AudioFormat von = (*leser)->format();
    // A WAV's size is known from the header, before anything is converted (the header may
    // still claim fewer frames than the file holds: the bytes are counted as well).
    const double proben = std::ceil(double((*leser)->frames()) * format.sampleRate / von.sampleRate);
    // Ten seconds at 48 kHz are 480000 frames, so 160000 samples and 320044 bytes with the header.
    // Opus has no such early answer, as its size shows only while encoding.
    if (art == Art::wav && kopfBytes + proben * 2 > double(hoechstens))
        return {{}, true, std::nullopt};
    const std::unique_ptr<AudioKonverter> konverter = erkennung.konverter(von, format);
    if (!konverter)
        return {{}, false, Fehler(QStringLiteral("Aufnahme ohne gültiges Format"))};
    if (art == Art::wav) {
        // A little over what the resampler gives back.
        WavSammler wav(qint64(proben) + 4096);
        return kodiert(wav, **leser, *konverter, hoechstens);
    }
    auto opus = audio.opusKodierer(int(format.sampleRate), opusBitrate);
    if (!opus)
        return {{}, false, opus.error()};
    return kodiert(**opus, **leser, *konverter, hoechstens);
}

std::expected<std::vector<UploadDatei::Teil>, Fehler> UploadDatei::inTeilen(AudioSystem& audio,
    Spracherkennung& erkennung, const QString& pfad, Art art, qint64 hoechstensBytes, std::int64_t hoechstensProben,
    const std::atomic<bool>& abbruch)
{
    auto leser = audio.dateiZumLesen(pfad);
    if (!leser)
        return std::unexpected(leser.error());
    const std::unique_ptr<AudioKonverter> konverter = erkennung.konverter((*leser)->format(), format);
    if (!konverter)
        return std::unexpected(Fehler(QStringLiteral("Aufnahme ohne gültiges Format")));
    const std::int64_t rate = std::int64_t(format.sampleRate);
    // How many samples fit into the byte limit. For 25 MiB that is 13107178 samples as WAV, over
    // 13 minutes, and 46603377 as Opus at the assumed 9000 bytes per second, about 48 minutes.
    const std::int64_t proBytes
        = art == Art::wav ? (hoechstensBytes - kopfBytes) / 2 : hoechstensBytes * rate / opusBytesJeSekundeHoechstens;
    // The stricter limit wins. Teilschnitt raises anything below one second to one second.
    const std::int64_t hoechstens = std::min(hoechstensProben, proBytes);

    const auto neuerKodierer = [&]() -> std::expected<std::unique_ptr<AudioKodierer>, Fehler> {
        if (art == Art::wav)
            return std::make_unique<WavSammler>();
        return audio.opusKodierer(int(rate), opusBitrate);
    };
    std::vector<Teil> teile;
    std::optional<Fehler> fehler;
    std::unique_ptr<AudioKodierer> kodierer;
    QCryptographicHash kennung(QCryptographicHash::Sha256);
    std::int64_t proben = 0;
    std::vector<std::int16_t> stueck;
    const auto dazu = [&](std::span<const std::int16_t> neu) {
        if (fehler || neu.empty())
            return;
        // The encoder is made with the first samples of a part, so a cut with nothing after it
        // leaves no empty part behind.
        if (!kodierer) {
            auto k = neuerKodierer();
            if (!k) {
                fehler = k.error();
                return;
            }
            kodierer = std::move(*k);
        }
        stueck.assign(neu.begin(), neu.end());
        // The callbacks of Teilschnitt return nothing: an error is remembered in fehler, turns the
        // following calls into no-ops and stops the pump after the current piece.
        if (auto geschrieben = kodierer->schreiben(stueck); !geschrieben)
            fehler = geschrieben.error();
        // Hashed before encoding, over the samples alone, so WAV and Opus give the same value for
        // the same part.
        kennung.addData(QByteArrayView(reinterpret_cast<const char*>(neu.data()), qsizetype(neu.size_bytes())));
        proben += std::int64_t(neu.size());
    };
    const auto schnitt = [&] {
        if (fehler || !kodierer)
            return;
        auto datei = kodierer->beenden();
        kodierer.reset();
        if (!datei) {
            fehler = datei.error();
            return;
        }
        // The sample limit for Opus rests on an assumed rate, so the finished size is checked as
        // well.
        if (datei->size() > hoechstensBytes) {
            fehler = Fehler(QStringLiteral("Ein Teil der Aufnahme ist größer geworden, als der Dienst annimmt (%1 MB)")
                                .arg(hoechstensBytes / (1024 * 1024)));
            return;
        }
        // The hash and the sample count belong to one part and start afresh for the next.
        teile.push_back({std::move(*datei), kennung.result(), proben});
        kennung.reset();
        proben = 0;
    };
    Teilschnitt teilschnitt(hoechstens, int(rate), dazu, schnitt);
    bool abgebrochen = false;
    bool aufgehoert = false;
    const std::optional<Fehler> lesefehler = umsetzen(
        **leser, *konverter,
        [&](const std::vector<std::int16_t>& pcm) {
            // Read once per piece, so an abort takes effect at the next piece and not in the
            // middle of encoding one.
            abgebrochen = abbruch;
            if (!abgebrochen)
                teilschnitt.feed(pcm);
            return !abgebrochen && !fehler;
        },
        aufgehoert);
    if (lesefehler)
        return std::unexpected(*lesefehler);
    if (abgebrochen)
        return std::unexpected(Fehler(QStringLiteral("Abgebrochen")));
    if (!fehler) {
        teilschnitt.ende();
        // ende() hands on the held samples but makes no cut, so the last part is closed here. A
        // recording without samples gives an empty list, not an error.
        schnitt();
    }
    if (fehler)
        return std::unexpected(*fehler);
    return teile;
}
