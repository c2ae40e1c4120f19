#include "PocketSphinxErkennung.h"

#include "SoxrKonverter.h"
#include "WavLeser.h"
#include "platform/Arbeiter.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <err.h>
#include <malloc.h>
#include <map>
#include <pocketsphinx.h>
#include <sndfile.h>
#include <thread>

namespace {

const AudioFormat erkennerFormat {16000, 1};
// Longer recordings (meetings) are decoded in stretches between pauses, to bound memory.
constexpr int ganzAmStueckSekunden = 120;

std::optional<PocketSphinxErkennung::Modell> imOrdner(const QString& ordner)
{
    const QDir dir(ordner);
    if (!dir.exists())
        return std::nullopt;
    PocketSphinxErkennung::Modell m;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(dir.filePath(name) + QStringLiteral("/mdef")))
            m.akustik = dir.filePath(name);
    // A phone model (…-phone.lm.bin) decodes phonemes, not words.
    for (const QString& name : dir.entryList(
             {QStringLiteral("*.lm.bin"), QStringLiteral("*.lm"), QStringLiteral("*.arpa")}, QDir::Files, QDir::Name))
        if (!name.contains(QStringLiteral("-phone")))
            m.sprachmodell = dir.filePath(name);
    const QStringList woerterbuecher
        = dir.entryList({QStringLiteral("*.dict"), QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
    if (!woerterbuecher.isEmpty())
        m.woerterbuch = dir.filePath(woerterbuecher.first());
    if (m.akustik.isEmpty() || m.sprachmodell.isEmpty() || m.woerterbuch.isEmpty())
        return std::nullopt;
    return m;
}

} // namespace

// One loaded decoder; not thread-safe, so it serves one recognition at a time.
class PocketSphinxErkennung::Dekoder {
public:
    static std::unique_ptr<Dekoder> laden(const Modell& m)
    {
        const QByteArray hmm = QFile::encodeName(m.akustik);
        const QByteArray lm = QFile::encodeName(m.sprachmodell);
        const QByteArray dict = QFile::encodeName(m.woerterbuch);
        // Without the second (flat) pass and the lattice search, and with at most 3000 active
        // HMMs a frame, decoding takes well under half the time; on the recordings with
        // transcripts the word error rate even dropped (bench_erkennung measures both).
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
            "-dict", dict.constData(), "-fwdflat", "no", "-bestpath", "no", "-maxhmmpf", "3000",
            static_cast<const char*>(nullptr));
        if (!config)
            return nullptr;
        ps_decoder_t* ps = ps_init(config);
        if (!ps) {
            cmd_ln_free_r(config);
            return nullptr;
        }
        return std::unique_ptr<Dekoder>(new Dekoder(config, ps));
    }
    ~Dekoder()
    {
        ps_free(m_ps);
        cmd_ln_free_r(m_config);
    }

    ps_decoder_t* ps() const { return m_ps; }
    // Whether the decoder has heard speech before: its live normalisation has adapted.
    bool warm = false;

    // How many of the hint phrases' words the dictionary knows; the others are ignored.
    int bekannteWoerter(const QStringList& phrasen) const
    {
        int bekannt = 0;
        for (const QString& phrase : phrasen)
            for (const QString& wort : phrase.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (char* aussprache = ps_lookup_word(m_ps, wort.toUtf8().constData())) {
                    ++bekannt;
                    ckd_free(aussprache);
                }
        return bekannt;
    }

private:
    Dekoder(cmd_ln_t* config, ps_decoder_t* ps)
        : m_config(config)
        , m_ps(ps)
    { }
    cmd_ln_t* m_config;
    ps_decoder_t* m_ps;
};

// Decoders per locale, loaded when first needed and handed out one at a time. A decoder
// holds the whole model (tens of megabytes): one unused for the keep time is freed, and the
// memory goes back to the system.
class PocketSphinxErkennung::Vorrat {
public:
    explicit Vorrat(std::chrono::milliseconds behalten)
        : m_behalten(behalten)
        , m_aufraeumer([this] { aufraeumen(); })
    { }

    ~Vorrat()
    {
        {
            std::lock_guard sperre(m_mutex);
            m_ende = true;
        }
        m_geaendert.notify_all();
        m_aufraeumer.join();
    }

    // A free decoder, else the one being loaded once it is there, else one loaded now.
    std::unique_ptr<Dekoder> nehmen(const QString& locale)
    {
        std::unique_lock sperre(m_mutex);
        m_geaendert.wait(sperre, [&] { return !m_frei[locale].empty() || !m_laedt.contains(locale); });
        if (auto& frei = m_frei[locale]; !frei.empty()) {
            auto d = std::move(frei.back().dekoder);
            frei.pop_back();
            ++m_vergeben;
            return d;
        }
        sperre.unlock();
        auto d = laden(locale);
        sperre.lock();
        if (d)
            ++m_vergeben;
        return d;
    }

    // Loads a decoder for later unless one is free or on its way; returns at once.
    void vorbereiten(const QString& locale, std::shared_ptr<Vorrat> selbst)
    {
        {
            std::lock_guard sperre(m_mutex);
            if (!m_frei[locale].empty() || m_laedt.contains(locale))
                return;
            m_laedt.insert(locale);
        }
        // Loading takes a good part of a second: never on the calling (GUI) thread.
        std::thread([selbst = std::move(selbst), locale,
                        anmeldung = std::make_shared<Arbeiter::Anmeldung>()]() mutable {
            selbst->ladenFertig(locale, true);
            anmeldung.reset();
        }).detach();
    }

    // A decoder handed out by nehmen() comes back.
    void zurueck(const QString& locale, std::unique_ptr<Dekoder> dekoder) { ablegen(locale, std::move(dekoder), true); }

    Belegung belegung()
    {
        std::lock_guard sperre(m_mutex);
        int frei = 0;
        for (const auto& [locale, liste] : m_frei)
            frei += int(liste.size());
        return {frei + m_vergeben + m_inFreigabe, frei, m_ladungen};
    }

private:
    struct Frei {
        std::unique_ptr<Dekoder> dekoder;
        std::chrono::steady_clock::time_point seit;
    };

    void ablegen(const QString& locale, std::unique_ptr<Dekoder> dekoder, bool warVergeben)
    {
        {
            std::lock_guard sperre(m_mutex);
            if (dekoder) {
                m_frei[locale].push_back({std::move(dekoder), std::chrono::steady_clock::now()});
                m_vergeben -= warVergeben ? 1 : 0;
            }
        }
        m_geaendert.notify_all();
    }

    std::unique_ptr<Dekoder> laden(const QString& locale)
    {
        {
            std::lock_guard sperre(m_mutex);
            m_laedt.insert(locale);
        }
        return ladenFertig(locale, false);
    }

    // Loads with the locale marked as loading, then unmarks it and wakes whoever waits for
    // it; `ablegen`: the decoder goes into the free ones in the same step, so that no one
    // waiting sees neither a load nor a free decoder and loads a second.
    std::unique_ptr<Dekoder> ladenFertig(const QString& locale, bool ablegen)
    {
        const auto m = modell(locale);
        std::unique_ptr<Dekoder> d = m ? Dekoder::laden(*m) : nullptr;
        {
            std::lock_guard sperre(m_mutex);
            m_laedt.remove(locale);
            m_ladungen += d ? 1 : 0;
            if (ablegen && d)
                m_frei[locale].push_back({std::move(d), std::chrono::steady_clock::now()});
        }
        m_geaendert.notify_all();
        return d;
    }

    // Waits without waking while nothing is free, and otherwise until the oldest free decoder
    // has rested for the keep time.
    void aufraeumen()
    {
        std::unique_lock sperre(m_mutex);
        while (!m_ende) {
            std::optional<std::chrono::steady_clock::time_point> frueheste;
            for (const auto& [locale, liste] : m_frei)
                for (const Frei& f : liste)
                    if (!frueheste || f.seit < *frueheste)
                        frueheste = f.seit;
            if (!frueheste) {
                m_geaendert.wait(sperre);
                continue;
            }
            if (m_geaendert.wait_until(sperre, *frueheste + m_behalten) == std::cv_status::no_timeout)
                continue;
            const auto grenze = std::chrono::steady_clock::now() - m_behalten;
            std::vector<std::unique_ptr<Dekoder>> alt;
            for (auto& [locale, liste] : m_frei)
                for (auto it = liste.begin(); it != liste.end();)
                    if (it->seit <= grenze) {
                        alt.push_back(std::move(it->dekoder));
                        it = liste.erase(it);
                    } else {
                        ++it;
                    }
            if (alt.empty())
                continue;
            // Freed outside the lock: a key going down meanwhile need not wait for it.
            const int anzahl = int(alt.size());
            m_inFreigabe += anzahl;
            sperre.unlock();
            alt.clear();
            malloc_trim(0);
            qCInfo(lcLive) << "Sprachmodell freigegeben";
            sperre.lock();
            m_inFreigabe -= anzahl;
        }
    }

    const std::chrono::milliseconds m_behalten;
    std::mutex m_mutex;
    std::condition_variable m_geaendert;
    std::map<QString, std::vector<Frei>> m_frei;
    QSet<QString> m_laedt;
    int m_vergeben = 0;
    int m_inFreigabe = 0; // counted as loaded until the memory is given back
    int m_ladungen = 0;
    bool m_ende = false;
    std::thread m_aufraeumer; // last: started once the rest is there
};

namespace {

// Splits speech at pauses: while a stretch is spoken its hypothesis is the volatile text,
// when it ends in silence that hypothesis becomes final. A fresh decoder has not yet
// adapted to the microphone and mishears the first stretch, so that one is decoded once
// more as a whole, normalised over itself.
class Abschnitte {
public:
    Abschnitte(PocketSphinxErkennung::Dekoder& dekoder, std::function<void(ErkennungsErgebnis)> ergebnisse)
        : m_dekoder(dekoder)
        , m_ps(dekoder.ps())
        , m_ergebnisse(std::move(ergebnisse))
    {
        ps_start_utt(m_ps);
    }

    void feed(const std::int16_t* proben, size_t n)
    {
        if (!m_dekoder.warm)
            m_abschnitt.insert(m_abschnitt.end(), proben, proben + n);
        ps_process_raw(m_ps, proben, n, FALSE, FALSE);
        const bool sprache = ps_get_in_speech(m_ps);
        if (m_sprache && !sprache) {
            abschliessen();
            ps_start_utt(m_ps);
        } else if (sprache) {
            const char* hyp = ps_get_hyp(m_ps, nullptr);
            const QString text = QString::fromUtf8(hyp ? hyp : "");
            if (text != m_vorlaeufig && !text.isEmpty()) {
                m_vorlaeufig = text;
                m_ergebnisse({text, false});
            }
        }
        m_sprache = sprache;
    }

    void ende() { abschliessen(); }

private:
    void abschliessen()
    {
        ps_end_utt(m_ps);
        const bool gesprochen = m_sprache || !m_vorlaeufig.isEmpty();
        if (gesprochen && !m_dekoder.warm && !m_abschnitt.empty()) {
            ps_start_utt(m_ps);
            ps_process_raw(m_ps, m_abschnitt.data(), m_abschnitt.size(), FALSE, TRUE);
            ps_end_utt(m_ps);
        }
        const char* hyp = ps_get_hyp(m_ps, nullptr);
        const QString text = QString::fromUtf8(hyp ? hyp : "").trimmed();
        // Finals are joined without a separator; each brings its own.
        if (gesprochen) {
            m_ergebnisse({text.isEmpty() ? QString() : text + QLatin1Char(' '), true});
            m_dekoder.warm = true;
        }
        m_vorlaeufig.clear();
        m_abschnitt.clear();
    }

    PocketSphinxErkennung::Dekoder& m_dekoder;
    ps_decoder_t* m_ps;
    std::function<void(ErkennungsErgebnis)> m_ergebnisse;
    bool m_sprache = false;
    QString m_vorlaeufig;
    std::vector<std::int16_t> m_abschnitt;
};

class SphinxDateiErkenner final : public DateiErkenner {
public:
    SphinxDateiErkenner(std::shared_ptr<PocketSphinxErkennung::Vorrat> vorrat, QString locale)
        : m_vorrat(std::move(vorrat))
        , m_locale(std::move(locale))
    { }
    ~SphinxDateiErkenner() override { abbrechen(); }

    bool verfuegbar() const override { return true; }
    void setFortschritt(std::function<void(int)> fortschritt) override { m_fortschritt = std::move(fortschritt); }
    void abbrechen() override
    {
        m_abgebrochen->store(true);
        if (m_faden)
            m_faden->wait();
    }

    void erkennen(const QString& wavPfad, const QStringList& kontext, Handler handler) override
    {
        m_faden.reset(QThread::create([vorrat = m_vorrat, locale = m_locale, wavPfad, kontext, handler,
                                          fortschritt = m_fortschritt, abgebrochen = m_abgebrochen] {
            auto leser = WavLeser::oeffnen(wavPfad);
            if (!leser) {
                handler(std::nullopt, leser.error());
                return;
            }
            const AudioFormat format = (*leser)->format();
            const qint64 frames = (*leser)->frames();
            // Read and converted a second at a time: an hour-long meeting never sits in memory
            // as a whole, only as the recogniser's 16 kHz samples when it is short.
            const std::unique_ptr<SoxrKonverter> konverter = SoxrKonverter::fuerDatei(format, erkennerFormat);
            if (!konverter) {
                handler(std::nullopt, Fehler(QStringLiteral("Aufnahme ohne gültiges Format")));
                return;
            }
            const bool ganz = frames <= qint64(format.sampleRate) * ganzAmStueckSekunden;
            std::unique_ptr<PocketSphinxErkennung::Dekoder> dekoder = vorrat->nehmen(locale);
            if (!dekoder) {
                handler(
                    std::nullopt, Fehler(QStringLiteral("Das Sprachmodell für %1 ließ sich nicht laden.").arg(locale)));
                return;
            }
            qCDebug(lcLive) << "Hinweiswörter im Wörterbuch:" << dekoder->bekannteWoerter(kontext);
            QString text;
            std::optional<Fehler> fehler;
            // Each converted piece goes on: into one buffer for a short recording, into the
            // sections of the decoder for a long one.
            // A long recording is decoded while it is read, so what was read is what was heard.
            int gemeldet = -1;
            qint64 gelesen = 0;
            const auto lesen = [&](const std::function<void(const std::vector<std::int16_t>&)>& weiter) {
                for (AudioBuffer stueck; (stueck = (*leser)->naechstes()).frames > 0;) {
                    // Given up (the program quits): a second of audio at most is still heard.
                    if (abgebrochen->load()) {
                        fehler = Fehler(QStringLiteral("Die Erkennung wurde abgebrochen."));
                        return;
                    }
                    gelesen += stueck.frames;
                    if (const int prozent = int(gelesen * 100 / std::max<qint64>(frames, 1));
                        !ganz && fortschritt && prozent != gemeldet && prozent < 100)
                        fortschritt(gemeldet = prozent);
                    auto pcm = konverter->convert(stueck);
                    if (!pcm) {
                        fehler = pcm.error();
                        return;
                    }
                    weiter(*pcm);
                }
                auto ende = konverter->rest();
                if (!ende) {
                    fehler = ende.error();
                    return;
                }
                weiter(*ende);
            };
            if (ganz) {
                // As one piece, normalised over the whole recording: a fresh decoder knows
                // nothing yet of this microphone's level and colour.
                std::vector<std::int16_t> pcm;
                pcm.reserve(size_t(double(frames) * erkennerFormat.sampleRate / format.sampleRate) + 4096);
                lesen(
                    [&pcm](const std::vector<std::int16_t>& teil) { pcm.insert(pcm.end(), teil.begin(), teil.end()); });
                if (!fehler) {
                    ps_start_utt(dekoder->ps());
                    ps_process_raw(dekoder->ps(), pcm.data(), pcm.size(), FALSE, TRUE);
                    ps_end_utt(dekoder->ps());
                    const char* hyp = ps_get_hyp(dekoder->ps(), nullptr);
                    text = QString::fromUtf8(hyp ? hyp : "");
                    dekoder->warm = true;
                }
            } else {
                Abschnitte abschnitte(*dekoder, [&text](ErkennungsErgebnis e) {
                    if (e.endgueltig)
                        text += e.text;
                });
                constexpr size_t schritt = 4096;
                lesen([&](const std::vector<std::int16_t>& teil) {
                    for (size_t i = 0; i < teil.size(); i += schritt)
                        abschnitte.feed(teil.data() + i, std::min(schritt, teil.size() - i));
                });
                abschnitte.ende();
            }
            leser->reset();
            if (fehler) {
                vorrat->zurueck(locale, std::move(dekoder));
                handler(std::nullopt, *fehler);
                return;
            }
            vorrat->zurueck(locale, std::move(dekoder));
            handler(ErkennungsErgebnis {text.trimmed(), true}, std::nullopt);
        }));
        m_faden->setObjectName(QStringLiteral("velodikt-datei"));
        m_faden->start();
    }

private:
    std::shared_ptr<PocketSphinxErkennung::Vorrat> m_vorrat;
    QString m_locale;
    std::function<void(int)> m_fortschritt;
    std::shared_ptr<std::atomic<bool>> m_abgebrochen = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> m_faden;
};

class SphinxStreamErkenner final : public StreamErkenner {
public:
    SphinxStreamErkenner(std::shared_ptr<PocketSphinxErkennung::Vorrat> vorrat, QString locale)
        : m_vorrat(std::move(vorrat))
        , m_locale(std::move(locale))
    { }
    ~SphinxStreamErkenner() override { abbrechen(); }

    std::optional<AudioFormat> eingabeFormat() const override { return erkennerFormat; }

    std::expected<void, Fehler> setContext(const QStringList& woerter) override
    {
        m_kontext = woerter;
        return {};
    }

    std::expected<void, Fehler> start(std::function<void(ErkennungsErgebnis)> ergebnisse) override
    {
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

    void abbrechen() override
    {
        if (m_abschnitte)
            ps_end_utt(m_dekoder->ps());
        freigeben();
    }

private:
    void freigeben()
    {
        m_abschnitte.reset();
        m_vorrat->zurueck(m_locale, std::move(m_dekoder));
    }

    std::shared_ptr<PocketSphinxErkennung::Vorrat> m_vorrat;
    QString m_locale;
    QStringList m_kontext;
    std::unique_ptr<PocketSphinxErkennung::Dekoder> m_dekoder;
    std::optional<Abschnitte> m_abschnitte;
};

} // namespace

PocketSphinxErkennung::PocketSphinxErkennung(std::chrono::milliseconds behalten)
    : m_vorrat(std::make_shared<Vorrat>(behalten))
{
    // PocketSphinx talks a lot on standard error; our own log says what matters.
    err_set_logfp(nullptr);
}

PocketSphinxErkennung::~PocketSphinxErkennung() = default;

namespace {
QString eigenerOrdner(const QString& locale)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velodikt/models/")
        + locale;
}
} // namespace

QString PocketSphinxErkennung::modellOrdner(const QString& locale) const
{
    const QString ordner = eigenerOrdner(locale);
    const QString heim = QDir::homePath();
    return ordner.startsWith(heim + QLatin1Char('/')) ? QStringLiteral("~") + ordner.mid(heim.size()) : ordner;
}

std::optional<PocketSphinxErkennung::Modell> PocketSphinxErkennung::modell(const QString& locale)
{
    if (locale.contains(QLatin1Char('/')) || locale.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString eigene = eigenerOrdner(locale);
    if (auto m = imOrdner(eigene))
        return m;
    if (locale == QStringLiteral("en-US"))
        return imOrdner(QStringLiteral(POCKETSPHINX_MODELDIR "/en-us"));
    return std::nullopt;
}

std::unique_ptr<DateiErkenner> PocketSphinxErkennung::dateiErkenner(const QString& locale)
{
    if (!modell(locale))
        return nullptr;
    return std::make_unique<SphinxDateiErkenner>(m_vorrat, locale);
}

std::optional<QString> PocketSphinxErkennung::passendeLocale(const QString& locale) const
{
    return modell(locale) ? std::optional(locale) : std::nullopt;
}

std::unique_ptr<StreamErkenner> PocketSphinxErkennung::streamErkenner(const QString& locale)
{
    if (!modell(locale))
        return nullptr;
    return std::make_unique<SphinxStreamErkenner>(m_vorrat, locale);
}

void PocketSphinxErkennung::vorladen(const QString& locale)
{
    // A key went down: even looking for the model folder happens on the loading thread.
    m_vorrat->vorbereiten(locale, m_vorrat);
}

PocketSphinxErkennung::Belegung PocketSphinxErkennung::belegung() const
{
    return m_vorrat->belegung();
}

std::unique_ptr<AudioKonverter> PocketSphinxErkennung::konverter(const AudioFormat& von, const AudioFormat& nach)
{
    return SoxrKonverter::erstellen(von, nach);
}
