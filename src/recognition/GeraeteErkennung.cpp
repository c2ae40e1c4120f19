/*
 * Recognises recorded files and live speech with decoders borrowed from one shared store of loaded
 * models. A file runs on a thread of its own: it is opened, converted to the models' input format
 * and decoded whole or in stretches, and the outcome goes to the handler on that thread. A live
 * stream runs on its caller's thread instead, borrowing its decoder in start() and returning it on
 * finishing or cancelling. In both cases what splits the speech at pauses works on the borrowed
 * decoder and has to be gone before the decoder goes back.
 */
#include "GeraeteErkennung.h"

#include "Modellvorrat.h"
#include "Pausensegmente.h"
#include "platform/Log.h"

#include <QThread>
#include <atomic>
#include <optional>

namespace {

// Longer recordings (meetings) are decoded in stretches between pauses, to bound memory.
constexpr int ganzAmStueckSekunden = 120;

// One recognition of a recording, on a thread of its own.
struct DateiLauf {
    std::shared_ptr<Sprachmodelle> modelle;
    std::shared_ptr<Modellvorrat> vorrat;
    QString locale;
    QString wavPfad;
    QStringList kontext;
    DateiErkenner::Handler handler;
    std::function<void(int)> fortschritt;
    std::shared_ptr<std::atomic<bool>> abgebrochen;

    void operator()();

private:
    // Reads and converts a second at a time and hands each piece on: an hour-long meeting
    // never sits in memory as a whole. Nothing when all was read.
    std::optional<Fehler> lesen(AudioLesedatei& leser, AudioKonverter& konverter, bool ganz,
        const std::function<void(const std::vector<std::int16_t>&)>& weiter);
    QString ganzErkennen(
        Dekoder& dekoder, AudioLesedatei& leser, AudioKonverter& konverter, std::optional<Fehler>& fehler);
    QString inAbschnitten(
        Dekoder& dekoder, AudioLesedatei& leser, AudioKonverter& konverter, std::optional<Fehler>& fehler);
};

// The order matters: file and converter are checked before a decoder is borrowed, so the early
// returns have nothing to give back. Each path calls the handler exactly once.
void DateiLauf::operator()()
{
    auto leser = modelle->oeffnen(wavPfad);
    if (!leser) {
        handler(std::nullopt, leser.error());
        return;
    }
    const AudioFormat format = (*leser)->format();
    const std::unique_ptr<AudioKonverter> konverter = modelle->konverter(format, modelle->eingabeFormat());
    if (!konverter) {
        handler(std::nullopt, Fehler(QStringLiteral("Aufnahme ohne gültiges Format")));
        return;
    }
    // Exactly 120 seconds still counts as short: at 48 kHz the limit is 5,760,000 frames, and one
    // frame more sends the recording through inAbschnitten().
    const bool ganz = (*leser)->frames() <= qint64(format.sampleRate) * ganzAmStueckSekunden;
    std::unique_ptr<Dekoder> dekoder = vorrat->nehmen(locale);
    if (!dekoder) {
        handler(std::nullopt, Fehler(QStringLiteral("Das Sprachmodell für %1 ließ sich nicht laden.").arg(locale)));
        return;
    }
    // A disabled debug category skips this lookup altogether.
    qCDebug(lcLive) << "Hinweiswörter im Wörterbuch:" << dekoder->bekannteWoerter(kontext);
    std::optional<Fehler> fehler;
    const QString text = ganz ? ganzErkennen(*dekoder, **leser, *konverter, fehler)
                              : inAbschnitten(*dekoder, **leser, *konverter, fehler);
    // Reader and decoder are let go before the handler is told, after a failure too, so whoever
    // acts on the outcome finds neither still held by this run.
    leser->reset();
    vorrat->zurueck(locale, std::move(dekoder));
    // An error wins over text: what was recognised before a failed or cancelled read is dropped.
    if (fehler)
        handler(std::nullopt, *fehler);
    else
        handler(ErkennungsErgebnis {text.trimmed(), true}, std::nullopt);
}

std::optional<Fehler> DateiLauf::lesen(AudioLesedatei& leser, AudioKonverter& konverter, bool ganz,
    const std::function<void(const std::vector<std::int16_t>&)>& weiter)
{
    // At least 1, because the percentage below divides by it and a file may report no frames.
    const qint64 frames = std::max<qint64>(leser.frames(), 1);
    int gemeldet = -1;
    qint64 gelesen = 0;
    for (AudioBuffer stueck; (stueck = leser.naechstes()).frames > 0;) {
        // Given up (the program quits): a second of audio at most is still heard.
        if (abgebrochen->load())
            return Fehler(QStringLiteral("Die Erkennung wurde abgebrochen."));
        // Counted in 64 bits: an hour at 48 kHz is 172,800,000 frames, and times 100 that no
        // longer fits an int. Each percentage is reported once, starting with 0, and 100 is left
        // out because the piece just read has yet to be decoded.
        gelesen += stueck.frames;
        // A long recording is decoded while it is read, so what was read is what was heard.
        if (const int prozent = int(gelesen * 100 / frames);
            !ganz && fortschritt && prozent != gemeldet && prozent < 100)
            fortschritt(gemeldet = prozent);
        auto pcm = konverter.convert(stueck);
        if (!pcm)
            return pcm.error();
        weiter(*pcm);
    }
    // Fetched only after the last piece: what the converter still holds back belongs at the very
    // end of the audio.
    auto ende = konverter.rest();
    if (!ende)
        return ende.error();
    weiter(*ende);
    return std::nullopt;
}

QString DateiLauf::ganzErkennen(
    Dekoder& dekoder, AudioLesedatei& leser, AudioKonverter& konverter, std::optional<Fehler>& fehler)
{
    // As one piece, normalised over the whole recording: a fresh decoder knows nothing yet
    // of this microphone's level and colour.
    std::vector<std::int16_t> pcm;
    // Room for the converted length, so the vector need not grow while reading: 5,760,000 frames
    // at 48 kHz become 1,920,000 at 16 kHz. The extra 4096 leaves space for rounding and the
    // converter's remainder; a longer result would still fit by growing.
    pcm.reserve(
        size_t(double(leser.frames()) * modelle->eingabeFormat().sampleRate / leser.format().sampleRate) + 4096);
    fehler = lesen(leser, konverter, true,
        [&pcm](const std::vector<std::int16_t>& teil) { pcm.insert(pcm.end(), teil.begin(), teil.end()); });
    // The decoder has not been started yet, so it can go back as it came.
    if (fehler)
        return {};
    dekoder.anfangen();
    dekoder.hoeren(pcm.data(), pcm.size(), true);
    dekoder.beenden();
    // Set only after a full pass; a run that failed while reading leaves the mark as it was.
    dekoder.warm = true;
    return dekoder.hypothese();
}

QString DateiLauf::inAbschnitten(
    Dekoder& dekoder, AudioLesedatei& leser, AudioKonverter& konverter, std::optional<Fehler>& fehler)
{
    QString text;
    // Only final results count, since an interim text would be repeated by its final one. They are
    // joined without a separator; operator() trims the ends.
    Pausensegmente abschnitte(dekoder, [&text](ErkennungsErgebnis e) {
        if (e.endgueltig)
            text += e.text;
    });
    constexpr size_t schritt = 4096;
    fehler = lesen(leser, konverter, false, [&](const std::vector<std::int16_t>& teil) {
        // Passes on at most 4096 samples at a time: 10,000 samples go as 4096, 4096 and 1808. An
        // empty piece feeds nothing.
        for (size_t i = 0; i < teil.size(); i += schritt)
            abschnitte.feed(teil.data() + i, std::min(schritt, teil.size() - i));
    });
    // Also runs after a failed read, so the last stretch is closed before the decoder goes back;
    // operator() then ignores the text.
    abschnitte.ende();
    return text;
}

class GeraeteDateiErkenner final : public DateiErkenner {
public:
    GeraeteDateiErkenner(std::shared_ptr<Sprachmodelle> modelle, std::shared_ptr<Modellvorrat> vorrat, QString locale)
        : m_modelle(std::move(modelle))
        , m_vorrat(std::move(vorrat))
        , m_locale(std::move(locale))
    { }
    ~GeraeteDateiErkenner() override { abbrechen(); }

    // No check needed: dateiErkenner() hands out no object when the model is absent.
    bool verfuegbar() const override { return true; }
    // Copied into the run by erkennen(), so it has to be set before that; it is called on the
    // recognition thread.
    void setFortschritt(std::function<void(int)> fortschritt) override { m_fortschritt = std::move(fortschritt); }
    void abbrechen() override
    {
        // The flag is looked at between pieces while reading, so the wait can last through loading
        // a model or decoding a short recording in one go. It is not lowered again: a later
        // erkennen() on this object stops at its first piece.
        m_abgebrochen->store(true);
        if (m_faden)
            m_faden->wait();
    }

    void erkennen(const QString& wavPfad, const QStringList& kontext, Handler handler) override
    {
        // The run gets copies and shared pointers, so its thread touches no member of this object.
        m_faden.reset(QThread::create(DateiLauf {
            m_modelle, m_vorrat, m_locale, wavPfad, kontext, std::move(handler), m_fortschritt, m_abgebrochen}));
        m_faden->setObjectName(QStringLiteral("velodikt-datei"));
        m_faden->start();
    }

private:
    std::shared_ptr<Sprachmodelle> m_modelle;
    std::shared_ptr<Modellvorrat> m_vorrat;
    QString m_locale;
    std::function<void(int)> m_fortschritt;
    std::shared_ptr<std::atomic<bool>> m_abgebrochen = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> m_faden;
};

class GeraeteStreamErkenner final : public StreamErkenner {
public:
    GeraeteStreamErkenner(std::shared_ptr<Modellvorrat> vorrat, QString locale, AudioFormat format)
        : m_vorrat(std::move(vorrat))
        , m_locale(std::move(locale))
        , m_format(format)
    { }
    ~GeraeteStreamErkenner() override { abbrechen(); }

    std::optional<AudioFormat> eingabeFormat() const override { return m_format; }

    // Has to come before start(), which is where the words are read.
    std::expected<void, Fehler> setContext(const QStringList& woerter) override
    {
        m_kontext = woerter;
        return {};
    }

    std::expected<void, Fehler> start(std::function<void(ErkennungsErgebnis)> ergebnisse) override
    {
        // May load the model and so block. On failure m_abschnitte stays empty and feed() does
        // nothing.
        m_dekoder = m_vorrat->nehmen(m_locale);
        if (!m_dekoder)
            return std::unexpected(
                Fehler(QStringLiteral("Das Sprachmodell für %1 ließ sich nicht laden.").arg(m_locale)));
        qCDebug(lcLive) << "Hinweiswörter im Wörterbuch:" << m_dekoder->bekannteWoerter(m_kontext);
        m_abschnitte.emplace(*m_dekoder, std::move(ergebnisse));
        return {};
    }

    void feed(const std::vector<std::int16_t>& proben) override
    {
        if (m_abschnitte)
            m_abschnitte->feed(proben.data(), proben.size());
    }

    std::expected<void, Fehler> zuEndeErkennen() override
    {
        if (m_abschnitte)
            m_abschnitte->ende();
        freigeben();
        return {};
    }

    // May be called repeatedly: the destructor comes through here even after zuEndeErkennen() or
    // when start() never ran, and then there is no decoder to return.
    void abbrechen() override
    {
        if (m_abschnitte)
            m_abschnitte->abbrechen();
        freigeben();
    }

private:
    void freigeben()
    {
        // First the splitter, which refers to the decoder, then the decoder itself.
        m_abschnitte.reset();
        m_vorrat->zurueck(m_locale, std::move(m_dekoder));
    }

    std::shared_ptr<Modellvorrat> m_vorrat;
    QString m_locale;
    AudioFormat m_format;
    QStringList m_kontext;
    std::unique_ptr<Dekoder> m_dekoder;
    // Declared after m_dekoder, so it is destroyed before the decoder it refers to.
    std::optional<Pausensegmente> m_abschnitte;
};

} // namespace

// The store is built from m_modelle, not from the parameter, which has been moved from by then;
// this relies on m_modelle being declared first. Recognisers share ownership of the store and can
// outlive this object.
GeraeteErkennung::GeraeteErkennung(std::shared_ptr<Sprachmodelle> modelle, std::chrono::milliseconds behalten)
    : m_modelle(std::move(modelle))
    , m_vorrat(std::make_shared<Modellvorrat>(m_modelle, behalten))
{ }

GeraeteErkennung::~GeraeteErkennung() = default;

QString GeraeteErkennung::modellOrdner(const QString& locale) const
{
    return m_modelle->modellOrdner(locale);
}

// Null when there is no model for the locale. Nothing is loaded here; that happens on the thread
// erkennen() starts.
std::unique_ptr<DateiErkenner> GeraeteErkennung::dateiErkenner(const QString& locale)
{
    if (!m_modelle->vorhanden(locale))
        return nullptr;
    return std::make_unique<GeraeteDateiErkenner>(m_modelle, m_vorrat, locale);
}

// Gives back the same locale or nothing: no other region of the language is tried.
std::optional<QString> GeraeteErkennung::passendeLocale(const QString& locale) const
{
    return m_modelle->vorhanden(locale) ? std::optional(locale) : std::nullopt;
}

std::unique_ptr<StreamErkenner> GeraeteErkennung::streamErkenner(const QString& locale)
{
    if (!m_modelle->vorhanden(locale))
        return nullptr;
    return std::make_unique<GeraeteStreamErkenner>(m_vorrat, locale, m_modelle->eingabeFormat());
}

void GeraeteErkennung::vorladen(const QString& locale)
{
    // A key went down: even looking for the model folder happens on the loading thread.
    m_vorrat->vorbereiten(locale, m_vorrat);
}

GeraeteErkennung::Belegung GeraeteErkennung::belegung() const
{
    const Modellvorrat::Belegung b = m_vorrat->belegung();
    return {b.geladen, b.frei, b.ladungen};
}

std::unique_ptr<AudioKonverter> GeraeteErkennung::konverter(const AudioFormat& von, const AudioFormat& nach)
{
    return m_modelle->konverter(von, nach);
}
