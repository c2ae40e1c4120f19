// Push-to-talk on sway (run under scripts/start-test-services --wayland=sway): from the
// key going down on a virtual keyboard to the first captured buffer, through sway's
// binding event; and the whole application's delay from letting go of right Control to
// the text arriving in another window, minus what the recogniser itself took.
#include "Tasteninjektor.h"
#include "VelodiktProzess.h"
#include "audio/AudioRecorder.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayTastatur.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

bool swayDa(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("run under scripts/start-test-services --wayland=sway");
        return false;
    }
    return true;
}

} // namespace

static void BM_DrueckenBisErsterPuffer(benchmark::State& state)
{
    if (!swayDa(state))
        return;
    Tasteninjektor injektor;
    SwayIpc ipc(qEnvironmentVariable("SWAYSOCK"));
    SwayTastatur tastatur(ipc);
    PulseAudioSystem system;
    AudioRecorder recorder(system);
    std::atomic<bool> erster = false;
    recorder.setPufferEmpfaenger([&](const AudioBuffer&) { erster = true; });
    QElapsedTimer uhr;
    double bisStart = 0; // key down to the recording's start, summed
    // As the hotkey manager does: the press starts the recording.
    QObject::connect(&tastatur, &Tastatur::modifierGeaendert, &tastatur, [&](const ModifierEreignis& e) {
        if (!e.unten)
            return;
        bisStart += double(uhr.nsecsElapsed()) / 1e6;
        if (!recorder.start())
            qWarning() << "recording did not start";
    });
    if (!injektor.bereit() || !QTest::qWaitFor([&] { return !ipc.wartet(); }, 5000)) {
        state.SkipWithError("sway or the key injector did not answer");
        return;
    }
    for (auto _ : state) {
        erster = false;
        uhr.start();
        injektor.befehl(QStringLiteral("druck Control_R"));
        while (!erster && uhr.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(uhr.nsecsElapsed() / 1e9);
        injektor.befehl(QStringLiteral("los Control_R"));
        if (const auto datei = recorder.stop())
            QFile::remove(*datei);
        if (!erster) {
            state.SkipWithError("no buffer");
            return;
        }
    }
    // The rest is the sound server's first buffer (AudioRecorder::pufferFrames of sound).
    state.counters["bis_Start_ms"] = benchmark::Counter(bisStart, benchmark::Counter::kAvgIterations);
    tastatur.beenden();
    [[maybe_unused]] const bool zurueck = QTest::qWaitFor([&] { return !ipc.wartet(); }, 5000);
}
BENCHMARK(BM_DrueckenBisErsterPuffer)->UseManualTime()->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Loslassen → Text im Feld, ohne die Zeit des Erkenners.
static void BM_LoslassenBisText(benchmark::State& state)
{
    if (!swayDa(state))
        return;
    Tasteninjektor injektor; // first: windows get the focus only with a keyboard on the seat
    QProcess fenster;
    fenster.start(QStringLiteral(TESTFENSTER), {QStringLiteral("velodikt-testfenster")});
    VelodiktProzess velodikt(R"({"sttEngine": "apple", "language": "en"})");
    velodikt.starten();
    if (!injektor.bereit() || !velodikt.warten(QStringLiteral("Push-to-talk-Tasten bei sway angemeldet"))) {
        state.SkipWithError("Velodikt wurde nicht bereit");
        return;
    }
    QString ausgabe;
    double erkennerSumme = 0;
    qsizetype runde = 0;
    for (auto _ : state) {
        ++runde;
        injektor.befehl(QStringLiteral("druck Control_R"));
        QThread::msleep(300);
        QProcess::execute(QStringLiteral("paplay"),
            {QStringLiteral("-d"), QStringLiteral("micfeed"),
                QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav")});
        QThread::msleep(300);
        ausgabe.clear();
        fenster.readAllStandardOutput();
        const qint64 losgelassen = QDateTime::currentMSecsSinceEpoch();
        injektor.befehl(QStringLiteral("los Control_R"));
        QElapsedTimer uhr;
        uhr.start();
        while (!ausgabe.contains(QStringLiteral("of hearts")) && uhr.elapsed() < 30000) {
            fenster.waitForReadyRead(2);
            ausgabe += QString::fromUtf8(fenster.readAllStandardOutput());
        }
        const qint64 angekommen = QDateTime::currentMSecsSinceEpoch();
        if (!ausgabe.contains(QStringLiteral("of hearts")) || !velodikt.warten(QStringLiteral("STT raw"), runde)) {
            state.SkipWithError("kein Text im Fenster");
            return;
        }
        const double erkenner
            = (velodikt.zeitpunkt(QStringLiteral("STT raw")) - velodikt.zeitpunkt(QStringLiteral("Processing "))) / 1e3;
        erkennerSumme += erkenner;
        // Includes the deliberate 80 ms between filling the clipboard and pressing Ctrl+V.
        state.SetIterationTime(std::max(0.0, (angekommen - losgelassen) / 1e3 - erkenner));
        QThread::msleep(800); // the clipboard comes back before the next round
    }
    state.counters["Erkenner_s"] = benchmark::Counter(erkennerSumme, benchmark::Counter::kAvgIterations);
    fenster.kill();
    fenster.waitForFinished();
}
BENCHMARK(BM_LoslassenBisText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
