// Learning from corrections: one comparison of two 10 000-character field values, and what
// watching a real field (a Qt window over the accessibility bus) costs for the whole watch
// time — CPU time of this process per minute of watching as a share of one core
// ("cpu_prozent"), and the longest the GUI thread stood still ("max_stall_ms", a 1 ms
// ticker). The watch runs with its real timing (46 s). Run under scripts/start-test-services.
#include "StilleAnzeigen.h"
#include "TestFenster.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/x11/X11Desktop.h"
#include "vocabulary/KorrekturBeobachter.h"
#include "vocabulary/KorrekturVergleich.h"
#include "vocabulary/WortVorschlaege.h"

#include <QElapsedTimer>
#include <QEventLoop>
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
    FakeEinstellungsSpeicher speicher;
    FakeSecretItems geheimnisse;
    Schluesselbund schluesselbund(geheimnisse);
    AppSettings settings(speicher, schluesselbund);
    StilleHinweise hinweise;
    WortVorschlaege vorschlaege(speicher, settings, hinweise);
    X11Desktop desktop;
    KorrekturBeobachter beobachter(desktop, settings, vorschlaege);
    Fenster fenster(QStringLiteral("velodikt-testfenster"), QStringLiteral("mehrzeilig"));
    const QString diktat = QStringLiteral("Termin mit Herrn Maier am Montag");
    if (!QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")) && desktop.kannFelderLesen(); }, 20000)
        || !fenster.befehl(QStringLiteral("setzen ") + feld(int(state.range(0)), diktat))
        || !QTest::qWaitFor([&] { return desktop.fokusElement(fenster.pid()) != nullptr; }, 20000)) {
        state.SkipWithError("Testfenster oder Barrierefreiheit nicht bereit");
        return;
    }
    const auto beobachten = [&](bool mitTicker, qint64& laengste, int& lesungen) {
        QSignalSpy gelesen(&beobachter, &KorrekturBeobachter::wertGelesen);
        QSignalSpy beendet(&beobachter, &KorrekturBeobachter::beobachtungBeendet);
        QElapsedTimer takt;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] { laengste = std::max(laengste, takt.restart()); });
        const double cpuVorher = cpuSekunden();
        QElapsedTimer uhr;
        uhr.start();
        takt.start();
        if (mitTicker)
            ticker.start(1);
        beobachter.beobachten(diktat, fenster.pid());
        beendet.wait(60000);
        lesungen = int(gelesen.size());
        return std::pair((cpuSekunden() - cpuVorher), double(uhr.elapsed()) / 1000);
    };
    for (auto _ : state) {
        // This process at rest for as long as a watch takes: what watching adds is on top.
        const double ruheVorher = cpuSekunden();
        QEventLoop ruhen; // not QTest::qWait: it wakes up every few milliseconds
        QTimer::singleShot(46000, &ruhen, &QEventLoop::quit);
        ruhen.exec();
        const double ruhe = (cpuSekunden() - ruheVorher) / 46;
        qint64 laengste = 0;
        int lesungen = 0;
        const auto [cpu, sekunden] = beobachten(false, laengste, lesungen);
        state.counters["cpu_prozent"] = 100 * (cpu / sekunden - ruhe);
        state.counters["cpu_ms_je_lesung"] = 1000 * (cpu - ruhe * sekunden) / std::max(1, lesungen);
        state.counters["lesungen"] = lesungen;
        state.counters["sekunden"] = sekunden;
        beobachten(true, laengste, lesungen);
        state.counters["max_stall_ms"] = double(laengste);
    }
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
