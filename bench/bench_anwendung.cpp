// The application as a user runs it (run under scripts/start-test-services): start-up to
// ready (keys installed), memory when idle, and the delay from letting go of right Alt to
// the text arriving in another window, minus what the recogniser itself took.

#include "VelodiktProzess.h"

#include <QRegularExpression>
#include <QThread>
#include <benchmark/benchmark.h>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

namespace {

// With on-device recognition in English.
const QByteArray englischAufDemGeraet = R"({"sttEngine": "apple", "language": "en"})";

// Proportional set size: the memory a process really holds.
double pssMiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const auto treffer
        = QRegularExpression(QStringLiteral("Pss:\\s+(\\d+) kB")).match(QString::fromLatin1(f.readAll()));
    return treffer.hasMatch() ? treffer.captured(1).toDouble() / 1024 : 0;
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

static void BM_SpeicherImLeerlauf(benchmark::State& state)
{
    for (auto _ : state) {
        VelodiktProzess velodikt(englischAufDemGeraet);
        velodikt.starten();
        if (!velodikt.warten(QStringLiteral("Velodikt bereit"))) {
            state.SkipWithError("Velodikt wurde nicht bereit");
            return;
        }
        QThread::sleep(2);
        state.counters["PSS_MiB"] = pssMiB(velodikt.prozess().processId());
    }
}
BENCHMARK(BM_SpeicherImLeerlauf)->Iterations(1)->Unit(benchmark::kMillisecond);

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
        state.SetIterationTime(std::max(0.0, (angekommen - losgelassen) / 1e3 - erkenner));
        QThread::msleep(800); // the clipboard comes back before the next round
    }
    state.counters["Erkenner_s"] = benchmark::Counter(erkennerSumme, benchmark::Counter::kAvgIterations);
    fenster.kill();
    fenster.waitForFinished();
}
BENCHMARK(BM_LoslassenBisText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
