// The microphone path: what the level meter costs per buffer, how long after start()
// the first buffer arrives, and how long stop() takes to hand over a closed file.
// The last two need a sound server: run under scripts/start-test-services.
#include "audio/AudioRecorder.h"
#include "platform/linux/PulseAudioSystem.h"
#include "ui/PegelAnzeige.h"

#include <QFile>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <thread>

using Uhr = std::chrono::steady_clock;

static void BM_PegelProBuffer(benchmark::State& state)
{
    // The tone is filled in before the loop, so only the level calculation is timed: 4096 stereo
    // frames, 8192 interleaved samples, peaking at about 0.5.
    AudioBufferKopie buffer {{48000, 2}, std::vector<float>(4096 * 2)};
    for (size_t i = 0; i < buffer.samples.size(); ++i)
        buffer.samples[i] = float(std::sin(double(i) * 0.01) * 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(PegelAnzeige::level(buffer.ansicht()));
}
BENCHMARK(BM_PegelProBuffer);

static void BM_StartBisErsterPuffer(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("no sound server (run under scripts/start-test-services)");
        return;
    }
    PulseAudioSystem system;
    AudioRecorder recorder(system);
    std::atomic<bool> erster = false;
    // The callback sets the flag while the benchmark thread polls it, hence the atomic.
    recorder.setPufferEmpfaenger([&](const AudioBuffer&) { erster = true; });
    for (auto _ : state) {
        // Cleared before start(), not after: a buffer that arrives while start() is still running
        // must count, or its signal would be wiped out.
        erster = false;
        if (!recorder.start()) {
            state.SkipWithError("start failed");
            return;
        }
        // The clock starts once start() has returned, so the time spent inside start() is not in
        // the result.
        const auto beginn = Uhr::now();
        // Polling adds at least up to 200 µs to the measured delay, little against a result shown
        // in milliseconds.
        while (!erster)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - beginn).count());
        // Stopping and deleting come after the time is taken; the next round then starts from a
        // stopped recorder.
        if (const auto datei = recorder.stop())
            QFile::remove(*datei);
    }
}
BENCHMARK(BM_StartBisErsterPuffer)->UseManualTime()->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);

static void BM_StopBisDateiFertig(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("no sound server (run under scripts/start-test-services)");
        return;
    }
    PulseAudioSystem system;
    AudioRecorder recorder(system);
    for (auto _ : state) {
        if (!recorder.start()) {
            state.SkipWithError("start failed");
            return;
        }
        // Records for 300 ms so that stop() has audio to finish; this wait lies outside the
        // measured time.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto beginn = Uhr::now();
        const auto datei = recorder.stop();
        state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - beginn).count());
        if (datei)
            QFile::remove(*datei);
    }
}
BENCHMARK(BM_StopBisDateiFertig)->UseManualTime()->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);
