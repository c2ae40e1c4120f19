// Meetings: memory while a long meeting is written to its file and while it is recognised
// from that file (the English model, speech of pocketsphinx-testdata repeated to the
// length), while a live meeting is recognised on a busy machine, and the time from the stop
// to the finished file without recognition and language model. Memory is the peak resident size above the level before
// the work, sampled every 50 ms, as counter "rss_mb".
#include "BesprechungsFakes.h"
#include "NurErkennung.h"
#include "Speicher.h"
#include "core/AppSettings.h"
#include "core/EngineFabrik.h"
#include "core/Recorder.h"
#include "core/Schluesselbund.h"
#include "meeting/Besprechung.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/SndfileDatei.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/LiveTranscriber.h"
#include "recognition/LokalTranscriber.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <thread>

using Uhr = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const QString sprache
    = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav");

long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& zeile : status.readAll().split('\n'))
        if (zeile.startsWith("VmRSS:"))
            return zeile.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The highest resident size while it lives, above the size when it was made.
class Spitze {
public:
    Spitze()
        : m_basis(rssKb())
        , m_faden([this] {
            while (!m_ende) {
                m_spitze = std::max(m_spitze.load(), rssKb());
                std::this_thread::sleep_for(50ms);
            }
        })
    { }
    ~Spitze() { beenden(); }
    double mb()
    {
        beenden();
        return double(std::max(0L, m_spitze - m_basis)) / 1024.0;
    }

private:
    void beenden()
    {
        m_ende = true;
        if (m_faden.joinable())
            m_faden.join();
    }
    long m_basis;
    std::atomic<long> m_spitze {0};
    std::atomic<bool> m_ende {false};
    std::thread m_faden;
};

// On disk like the recordings themselves, not in a RAM-backed /tmp.
QString benchOrdner()
{
    const QString ordner
        = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/velodikt-bench");
    QDir().mkpath(ordner);
    return ordner;
}

// Writes `minuten` of capture buffers (48 kHz stereo, 4096 frames) as the meeting
// recorder does; `quelle` is repeated, a tone when empty.
void schreiben(const QString& pfad, int minuten, const std::vector<float>& quelle)
{
    const AudioFormat format {48000, 2};
    auto datei = SndfileDatei::oeffnen(pfad, format, AudioDateiArt::pcm16Mono);
    std::vector<float> puffer(4096 * 2);
    const qint64 gesamt = qint64(minuten) * 60 * 48000;
    qint64 stelle = 0;
    for (qint64 geschrieben = 0; geschrieben < gesamt; geschrieben += 4096) {
        for (size_t i = 0; i < 4096; ++i, ++stelle) {
            const float x = quelle.empty() ? float(0.3 * std::sin(2 * M_PI * 440 * double(stelle) / 48000))
                                           : quelle[size_t(stelle % qint64(quelle.size()))];
            puffer[2 * i] = puffer[2 * i + 1] = x;
        }
        (void)(*datei)->write({format, puffer.data(), 4096});
    }
}

// The speech sample at 48 kHz mono, followed by a second of silence.
std::vector<float> sprache48k()
{
    const auto audio = SndfileDatei::lesen(sprache);
    std::vector<float> mono;
    if (!audio)
        return mono;
    const double faktor = 48000.0 / audio->format.sampleRate;
    const qsizetype frames = audio->frames();
    for (qsizetype i = 0; i < qsizetype(double(frames) * faktor); ++i) {
        const qsizetype j = std::min(frames - 1, qsizetype(double(i) / faktor));
        mono.push_back(audio->samples[size_t(j * audio->format.channels)]);
    }
    mono.resize(mono.size() + 48000, 0.0f);
    return mono;
}

class SofortTranscriber final : public FileTranscriber {
public:
    explicit SofortTranscriber(QString text)
        : m_text(std::move(text))
    { }
    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString) override
    {
        const QString text = m_text;
        co_return text;
    }

private:
    QString m_text;
};

class KurzerRecorder final : public Recorder {
public:
    QString pfad;
    std::expected<void, Fehler> start() override
    {
        QFile f(pfad);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(1 << 20, '\0'));
        return {};
    }
    std::optional<QString> stop() override { return pfad; }
    void setPufferEmpfaenger(PufferEmpfaenger) override { }
    PufferEmpfaenger pufferEmpfaenger() const override { return {}; }
};

} // namespace

// Writing the meeting recorder's file: memory must stay flat however long it gets.
static void BM_AufnahmeSchreiben(benchmark::State& state)
{
    const QString pfad = benchOrdner() + QStringLiteral("/aufnahme.wav");
    for (auto _ : state) {
        Spitze spitze;
        schreiben(pfad, int(state.range(0)), {});
        state.counters["rss_mb"] = spitze.mb();
    }
    state.counters["datei_mb"] = double(QFileInfo(pfad).size()) / 1e6;
    QFile::remove(pfad);
}
BENCHMARK(BM_AufnahmeSchreiben)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

// Recognising the whole recording from its file: memory must not grow with its length, and
// goes back to where it was before the model once the model has rested for its keep time
// (here 5 s).
static void BM_TranskriptionAusDatei(benchmark::State& state)
{
    const QString pfad = benchOrdner() + QStringLiteral("/besprechung.wav");
    schreiben(pfad, int(state.range(0)), sprache48k());
    const double ohneModell = pssMiB();
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>(), std::chrono::seconds(5)};
    LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
    (void)QCoro::waitFor(transcriber.transcribe(sprache)); // the model is loaded before measuring
    for (auto _ : state) {
        Spitze spitze;
        const auto beginn = Uhr::now();
        const auto text = QCoro::waitFor(transcriber.transcribe(pfad));
        state.counters["echtzeitfaktor"]
            = std::chrono::duration<double>(Uhr::now() - beginn).count() / (double(state.range(0)) * 60);
        state.counters["rss_mb"] = spitze.mb();
        state.counters["woerter"] = double(text ? text->split(QLatin1Char(' ')).size() : 0);
        const auto ende = Uhr::now();
        while (erkennung.belegung().geladen > 0 && Uhr::now() - ende < 60s)
            std::this_thread::sleep_for(50ms);
        state.counters["pss_ohne_modell_mb"] = ohneModell;
        state.counters["pss_danach_mb"] = pssMiB();
    }
    QFile::remove(pfad);
}
BENCHMARK(BM_TranskriptionAusDatei)->Arg(3)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

// A live meeting on a busy machine: `minuten` of 48 kHz stereo capture buffers (speech)
// handed to live recognition at 16 times real time while another core is busy, so the
// recogniser falls behind: memory must stay flat however long the meeting.
static void BM_LiveBesprechung(benchmark::State& state)
{
    const std::vector<float> mono = sprache48k();
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    {
        // The model is loaded before measuring.
        LiveTranscriber warm(erkennung, QStringLiteral("en"), QString(), {});
        warm.append(AudioBufferKopie {{48000, 2}, std::vector<float>(2 * 4096, 0.0f)});
        (void)QCoro::waitFor(warm.finish());
    }
    for (auto _ : state) {
        std::atomic<bool> beschaeftigt = true;
        std::thread last([&] {
            volatile double x = 0;
            while (beschaeftigt)
                x = x + std::sqrt(x + 1);
        });
        Spitze spitze;
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        const AudioFormat format {48000, 2};
        const qint64 buffers = qint64(state.range(0)) * 60 * 48000 / 4096;
        const auto beginn = Uhr::now();
        size_t stelle = 0;
        for (qint64 b = 0; b < buffers; ++b) {
            AudioBufferKopie kopie {format, std::vector<float>(2 * 4096)};
            for (size_t i = 0; i < 4096; ++i, stelle = (stelle + 1) % std::max<size_t>(1, mono.size()))
                kopie.samples[2 * i] = kopie.samples[2 * i + 1] = mono.empty() ? 0.0f : mono[stelle];
            live.append(std::move(kopie));
            std::this_thread::sleep_until(beginn + std::chrono::microseconds((b + 1) * 4096 * 1'000'000 / 48000 / 16));
        }
        (void)QCoro::waitFor(live.finish());
        state.counters["rss_mb"] = spitze.mb();
        state.counters["vollstaendig"] = live.vollstaendig() ? 1 : 0;
        beschaeftigt = false;
        last.join();
    }
}
BENCHMARK(BM_LiveBesprechung)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

// From the stop to the opened file with its summary, when recognising and summarising take
// no time: an hour's transcript (about 9000 words) is written twice.
static void BM_StopBisDatei(benchmark::State& state)
{
    QTemporaryDir ordner;
    FakeEinstellungsSpeicher speicher;
    FakeSecretItems geheimnisse;
    Schluesselbund schluesselbund(geheimnisse);
    AppSettings settings(speicher, schluesselbund);
    // Recognition that takes no time: what is left of the pipeline is ours.
    const QString text
        = QStringLiteral("wir bestellen die fenster bei ostkamp und messen das bad neu aus ").repeated(750);
    NurErkennung fabrik([text](const QString&) { return std::make_unique<SofortTranscriber>(text); });
    KurzerRecorder recorder;
    recorder.pfad = ordner.filePath(QStringLiteral("aufnahme.wav"));
    FakeOberflaeche oberflaeche;
    Besprechung besprechung(
        recorder, fabrik, settings, schluesselbund,
        [](QString, Mode, QString) -> QCoro::Task<UmschreibErgebnis> {
            co_return UmschreibErgebnis {QStringLiteral("## Zusammenfassung\n- Fenster\n"), true, std::nullopt};
        },
        oberflaeche, BesprechungsAblage {ordner.filePath(QStringLiteral("b")), {ordner.filePath(QStringLiteral("b"))}});
    for (auto _ : state) {
        (void)QCoro::waitFor(besprechung.startenMitRueckfrage());
        const auto beginn = Uhr::now();
        besprechung.beenden();
        while (besprechung.phase().art != BesprechungsPhase::Art::fertig)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - beginn).count());
    }
}
BENCHMARK(BM_StopBisDatei)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
