// The application as a user runs it (run under scripts/start-test-services): start-up to
// ready (keys installed), memory when idle, and the delay from letting go of right Alt to
// the text arriving in another window, minus what the recogniser itself took.

#include "Speicher.h"
#include "VelodiktProzess.h"

#include <QRegularExpression>
#include <QThread>
#include <benchmark/benchmark.h>
#include <numeric>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

namespace {

// With on-device recognition in English.
const QByteArray englischAufDemGeraet = R"({"sttEngine": "apple", "language": "en"})";
// With recognition in the cloud: no model on this computer is ever asked for.
const QByteArray ohneModell = R"({"sttEngine": "openai", "language": "en"})";

// How often the main thread was put to sleep and woken so far (context switches).
qint64 weckrufe(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 summe = 0;
    for (const auto& zeile : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n')))
        if (zeile.contains(QStringLiteral("ctxt_switches:")))
            summe += zeile.section(QLatin1Char(':'), 1).trimmed().toLongLong();
    return summe;
}

} // namespace

static void BM_StartBisBereit(benchmark::State& state)
{
    for (auto _ : state) {
        VelodiktProzess velodikt(englischAufDemGeraet);
        QElapsedTimer uhr;
        uhr.start();
        velodikt.starten();
        if (!velodikt.warten(QStringLiteral("Velodikt bereit"))) {
            state.SkipWithError("Velodikt wurde nicht bereit");
            return;
        }
        state.SetIterationTime(uhr.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_StartBisBereit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Idle after the start, with the English model configured (1) or none (0): memory, and how
// often the main thread wakes in 30 s.
static void BM_SpeicherImLeerlauf(benchmark::State& state)
{
    for (auto _ : state) {
        VelodiktProzess velodikt(state.range(0) ? englischAufDemGeraet : ohneModell);
        velodikt.starten();
        if (!velodikt.warten(QStringLiteral("Velodikt bereit"))) {
            state.SkipWithError("Velodikt wurde nicht bereit");
            return;
        }
        QThread::sleep(2);
        const qint64 pid = velodikt.prozess().processId();
        state.counters["PSS_MiB"] = pssMiB(pid);
        // Nobody speaks for half a minute: the main thread should sleep through it.
        const qint64 vorher = weckrufe(pid);
        QThread::sleep(30);
        state.counters["Weckrufe_30s"] = double(weckrufe(pid) - vorher);
    }
}
BENCHMARK(BM_SpeicherImLeerlauf)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Loslassen → Text im Feld, ohne die Zeit des Erkenners.
static void BM_LoslassenBisText(benchmark::State& state)
{
    QProcess fenster;
    fenster.start(QStringLiteral(TESTFENSTER), {QStringLiteral("velodikt-testfenster")});
    QString ausgabe;
    VelodiktProzess velodikt(englischAufDemGeraet);
    velodikt.starten();
    if (!velodikt.warten(QStringLiteral("Velodikt bereit"))) {
        state.SkipWithError("Velodikt wurde nicht bereit");
        return;
    }
    double erkennerSumme = 0;
    qsizetype runde = 0;
    std::vector<double> zeiten;
    std::vector<double> gesamt; // with the recogniser's time: what a model still loading would add to
    for (auto _ : state) {
        ++runde;
        XTestEingabe::taste(XK_Alt_R, true);
        QThread::msleep(300);
        QProcess::execute(QStringLiteral("paplay"),
            {QStringLiteral("-d"), QStringLiteral("micfeed"),
                QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav")});
        QThread::msleep(300);
        ausgabe.clear();
        fenster.readAllStandardOutput();
        const qint64 losgelassen = QDateTime::currentMSecsSinceEpoch();
        XTestEingabe::taste(XK_Alt_R, false);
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
        gesamt.push_back((angekommen - losgelassen) / 1e3);
        zeiten.push_back(std::max(0.0, gesamt.back() - erkenner));
        state.SetIterationTime(zeiten.back());
        QThread::msleep(800); // the clipboard comes back before the next round
    }
    state.counters["Erkenner_s"] = benchmark::Counter(erkennerSumme, benchmark::Counter::kAvgIterations);
    // The first dictation after the start loads the model while the key is held.
    if (zeiten.size() > 1) {
        state.counters["Erstes_ms"] = zeiten.front() * 1e3;
        state.counters["Spaeter_ms"]
            = std::accumulate(zeiten.begin() + 1, zeiten.end(), 0.0) * 1e3 / double(zeiten.size() - 1);
        state.counters["Erstes_gesamt_ms"] = gesamt.front() * 1e3;
        state.counters["Spaeter_gesamt_ms"]
            = std::accumulate(gesamt.begin() + 1, gesamt.end(), 0.0) * 1e3 / double(gesamt.size() - 1);
    }
    fenster.kill();
    fenster.waitForFinished();
}
BENCHMARK(BM_LoslassenBisText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(3);
