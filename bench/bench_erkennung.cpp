// On-device recognition with the English model on the recordings of pocketsphinx-testdata:
// model load time, real-time factor from a file and live, and how long the final text
// takes once the input has ended. Real-time factors are reported as counters
// (seconds of work per second of audio).
#include "platform/linux/PocketSphinxErkennung.h"
#include "platform/linux/SndfileDatei.h"
#include "recognition/AppleTranscriber.h"
#include "recognition/LiveTranscriber.h"

#include <QCoroTask>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

using Uhr = std::chrono::steady_clock;

namespace {
const QString daten = QStringLiteral("/usr/share/pocketsphinx/test/data/");
const QString austen = daten + QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0870.wav");
const QString karte = daten + QStringLiteral("cards/001.wav");

double sekunden(Uhr::time_point von)
{
    return std::chrono::duration<double>(Uhr::now() - von).count();
}
} // namespace

static void BM_ModellLaden(benchmark::State& state)
{
    for (auto _ : state) {
        PocketSphinxErkennung erkennung; // a fresh one loads the model on first use
        AppleTranscriber apple(erkennung, QStringLiteral("en"));
        auto beginn = Uhr::now();
        QCoro::waitFor(apple.transcribe(karte));
        const double mitLaden = sekunden(beginn);
        beginn = Uhr::now();
        QCoro::waitFor(apple.transcribe(karte));
        state.SetIterationTime(std::max(0.0, mitLaden - sekunden(beginn)));
    }
}
BENCHMARK(BM_ModellLaden)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first dictation after start, the model loaded in the background at start (the user
// takes a moment before speaking): its extra time over a later one should be near zero.
static void BM_ErstesDiktatNachVorladen(benchmark::State& state)
{
    for (auto _ : state) {
        PocketSphinxErkennung erkennung;
        erkennung.vorladen(AppleTranscriber::locale(QStringLiteral("en")));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        AppleTranscriber apple(erkennung, QStringLiteral("en"));
        auto beginn = Uhr::now();
        QCoro::waitFor(apple.transcribe(karte));
        const double erstes = sekunden(beginn);
        beginn = Uhr::now();
        QCoro::waitFor(apple.transcribe(karte));
        state.SetIterationTime(std::max(0.0, erstes - sekunden(beginn)));
    }
}
BENCHMARK(BM_ErstesDiktatNachVorladen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_DateiEchtzeitfaktor(benchmark::State& state)
{
    PocketSphinxErkennung erkennung;
    AppleTranscriber apple(erkennung, QStringLiteral("en"));
    QCoro::waitFor(apple.transcribe(karte));
    const double dauer = double(SndfileDatei::lesen(austen)->frames()) / 16000.0;
    double arbeit = 0;
    for (auto _ : state) {
        const auto beginn = Uhr::now();
        QCoro::waitFor(apple.transcribe(austen));
        arbeit += sekunden(beginn);
    }
    state.counters["echtzeitfaktor"] = arbeit / (dauer * double(state.iterations()));
}
BENCHMARK(BM_DateiEchtzeitfaktor)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_LiveEchtzeitfaktorUndNachlauf(benchmark::State& state)
{
    PocketSphinxErkennung erkennung;
    AppleTranscriber(erkennung, QStringLiteral("en")); // nothing loaded yet
    const auto audio = SndfileDatei::lesen(austen);
    const double dauer = double(audio->frames()) / audio->format.sampleRate;
    double arbeit = 0;
    double nachlauf = 0;
    for (auto _ : state) {
        const auto beginn = Uhr::now();
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        for (qsizetype i = 0; i < audio->frames(); i += 4096) {
            const qsizetype n = std::min<qsizetype>(4096, audio->frames() - i);
            live.append(AudioBufferKopie {
                audio->format, std::vector<float>(audio->samples.begin() + i, audio->samples.begin() + i + n)});
        }
        const auto ende = Uhr::now();
        QCoro::waitFor(live.finish());
        arbeit += sekunden(beginn);
        nachlauf += sekunden(ende);
    }
    state.counters["echtzeitfaktor"] = arbeit / (dauer * double(state.iterations()));
    state.counters["nachlauf_s"] = nachlauf / double(state.iterations());
}
BENCHMARK(BM_LiveEchtzeitfaktorUndNachlauf)->Iterations(3)->Unit(benchmark::kMillisecond);

// The delay a user notices: the input ends after the recogniser has kept up with speech.
// Argument 0: the first dictation after start (a fresh decoder); 1: any later one.
static void BM_LiveFinaleNachEnde(benchmark::State& state)
{
    const auto audio = SndfileDatei::lesen(austen);
    const auto sprechen = [&](PocketSphinxErkennung& erkennung, bool echtzeit) {
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        for (qsizetype i = 0; i < audio->frames(); i += 4096) {
            const qsizetype n = std::min<qsizetype>(4096, audio->frames() - i);
            live.append(AudioBufferKopie {
                audio->format, std::vector<float>(audio->samples.begin() + i, audio->samples.begin() + i + n)});
            if (echtzeit)
                std::this_thread::sleep_for(
                    std::chrono::microseconds(qint64(1e6 * double(n) / audio->format.sampleRate)));
        }
        const auto ende = Uhr::now();
        QCoro::waitFor(live.finish());
        return sekunden(ende);
    };
    std::unique_ptr<PocketSphinxErkennung> geteilt;
    if (state.range(0) == 1) {
        geteilt = std::make_unique<PocketSphinxErkennung>();
        sprechen(*geteilt, false);
    }
    for (auto _ : state) {
        if (state.range(0) == 0) {
            PocketSphinxErkennung frisch;
            sprechen(frisch, false); // loads the model outside the measured dictation
            PocketSphinxErkennung kalt;
            state.SetIterationTime(sprechen(kalt, true));
        } else {
            state.SetIterationTime(sprechen(*geteilt, true));
        }
    }
}
BENCHMARK(BM_LiveFinaleNachEnde)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
