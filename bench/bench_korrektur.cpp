// Learning from corrections: one comparison of two 10 000-character field values, and what
// watching a real field (a Qt window over the accessibility bus) costs for the whole watch
// time — CPU time of this process per minute of watching as a share of one core
// ("cpu_prozent"), and the longest the GUI thread stood still ("max_stall_ms", a 1 ms
// ticker). The watch runs with its real timing (46 s). Run under scripts/start-test-services.
#include "StilleAnzeigen.h"
#include "TestFenster.h"
#include "core/AppSettings.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/linux/X11Desktop.h"
#include "vocabulary/KorrekturBeobachter.h"
#include "vocabulary/KorrekturVergleich.h"
#include "vocabulary/WortVorschlaege.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// A long field: a letter of many sentences, the dictated one at its end.
QString feld(int zeichen, const QString& ende)
{
    const QString satz = QStringLiteral("Sehr geehrte Frau Ostkamp, anbei das Aufmaß für Bad und Küche. ");
    QString text;
    while (text.size() + ende.size() < zeichen)
        text += satz;
    return text.left(zeichen - ende.size()) + ende;
}

double cpuSekunden()
{
    rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace

static void BM_Vergleich10000Zeichen(benchmark::State& state)
{
    const QString diktat = QStringLiteral("Termin mit Herrn Maier am Montag");
    const QString vorher = feld(10000, diktat);
    const QString nachher = feld(10000, QStringLiteral("Termin mit Herrn Mayer am Montag"));
    for (auto _ : state)
        benchmark::DoNotOptimize(KorrekturVergleich::vorschlaege(diktat, vorher, nachher, QStringLiteral("Aufmaß")));
}
BENCHMARK(BM_Vergleich10000Zeichen)->Unit(benchmark::kMillisecond);

static void BM_FeldBeobachten(benchmark::State& state)
{
    FakeDefaultsStore defaults;
    AppSettings settings(defaults);
    StilleHinweise hinweise;
    WortVorschlaege vorschlaege(defaults, settings, hinweise);
    X11Desktop desktop;
    KorrekturBeobachter beobachter(desktop, defaults, settings, vorschlaege);
    Fenster fenster(QStringLiteral("velodikt-testfenster"), QStringLiteral("mehrzeilig"));
    const QString diktat = QStringLiteral("Termin mit Herrn Maier am Montag");
    if (!QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")) && desktop.kannFelderLesen(); }, 20000)
        || !fenster.befehl(QStringLiteral("setzen ") + feld(int(state.range(0)), diktat))
        || !QTest::qWaitFor([&] { return desktop.fokusElement(fenster.pid()) != nullptr; }, 20000)) {
        state.SkipWithError("Testfenster oder Barrierefreiheit nicht bereit");
        return;
    }
    for (auto _ : state) {
        QSignalSpy gelesen(&beobachter, &KorrekturBeobachter::wertGelesen);
        QSignalSpy beendet(&beobachter, &KorrekturBeobachter::beobachtungBeendet);
        qint64 laengste = 0;
        QElapsedTimer takt;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] { laengste = std::max(laengste, takt.restart()); });
        const double cpuVorher = cpuSekunden();
        QElapsedTimer uhr;
        uhr.start();
        takt.start();
        ticker.start(1);
        beobachter.beobachten(diktat, fenster.pid());
        beendet.wait(60000);
        ticker.stop();
        const double sekunden = double(uhr.elapsed()) / 1000;
        // The ticker itself costs CPU; what it measures is the watch's share on top.
        state.counters["cpu_prozent_mit_ticker"] = 100 * (cpuSekunden() - cpuVorher) / sekunden;
        state.counters["max_stall_ms"] = double(laengste);
        state.counters["lesungen"] = double(gelesen.size());
        state.counters["sekunden"] = sekunden;
    }
    // The same time without a watch: the ticker's own cost.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [] {});
    const double cpuVorher = cpuSekunden();
    ticker.start(1);
    QTest::qWait(10000);
    ticker.stop();
    state.counters["cpu_prozent_nur_ticker"] = 100 * (cpuSekunden() - cpuVorher) / 10;
}
BENCHMARK(BM_FeldBeobachten)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
