// The longest the GUI thread stands still during one dictation's output (target captured,
// decided, pasted, clipboard put back) when another program misbehaves: a hung target,
// a window with 3000 accessible widgets, a hung clipboard owner. Run under
// scripts/start-test-services. The counter max_stall_ms is the figure; the ticker that
// measures it runs every millisecond on the GUI thread.

#include "StilleAnzeigen.h"
#include "TestFenster.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "output/PasteService.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/x11/X11Desktop.h"

#include <QClipboard>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>

using namespace std::chrono_literals;

namespace {

// The longest gap between two ticks of a 1 ms timer while it runs.
class Ticker {
public:
    // The clock starts before the timer because restart() needs a running clock; the first tick
    // then measures from construction.
    Ticker()
    {
        m_takt.setTimerType(Qt::PreciseTimer);
        // restart() returns the milliseconds since the previous tick and resets the clock. While
        // the GUI thread is blocked no tick can run, so a block of 300 ms shows up as a gap of
        // about 300 at the next tick.
        QObject::connect(&m_takt, &QTimer::timeout, [this] { m_laengste = std::max(m_laengste, m_uhr.restart()); });
        m_uhr.start();
        m_takt.start(1);
    }
    qint64 laengste() const { return m_laengste; }

private:
    QTimer m_takt;
    QElapsedTimer m_uhr;
    qint64 m_laengste = 0;
};

// Two cases freeze a process with SIGSTOP; grossesFenster leaves everything running and only fills
// the window.
enum class Stoerung { haengendesZiel, grossesFenster, haengenderBesitzer };

// Sets up target and disturbance once, then measures every round under that same disturbance. All
// early returns come before the first SIGSTOP, so a skipped run leaves no process stopped.
void diktatAusgeben(benchmark::State& state, Stoerung stoerung)
{
    FakeEinstellungsSpeicher speicher;
    FakeSecretItems geheimnisse;
    Schluesselbund schluesselbund(geheimnisse);
    AppSettings settings(speicher, schluesselbund);
    X11Desktop desktop;
    StilleHinweise hinweise;
    StilleKorrektur korrektur;
    PasteService paste(desktop, settings, hinweise, korrektur);
    Fenster fenster(QStringLiteral("velodikt-testfenster"));
    if (!QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")) && desktop.kannFelderLesen(); }, 20000)) {
        state.SkipWithError("Testfenster oder Barrierefreiheit nicht bereit");
        return;
    }
    if (stoerung == Stoerung::grossesFenster && !fenster.befehl(QStringLiteral("viele 1500"))) {
        state.SkipWithError("kein großes Fenster");
        return;
    }
    // Has to succeed before the target is stopped, since a stopped process answers no more
    // requests.
    if (!QTest::qWaitFor([&] { return desktop.fokusElement(fenster.pid()) != nullptr; }, 30000)) {
        state.SkipWithError("Fokus des Testfensters unbekannt");
        return;
    }
    QProcess besitzer;
    if (stoerung == Stoerung::haengenderBesitzer) {
        // -quiet keeps xclip in the foreground. Otherwise it forks, and the SIGSTOP sent to
        // processId() would miss the process that owns the clipboard.
        besitzer.start(QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        besitzer.write("vom Besitzer");
        // xclip reads its input up to the end of file before it offers the text, so the channel
        // must be closed.
        besitzer.closeWriteChannel();
        // Once the owner has answered a read, it is the owner; then it stops answering.
        if (!QTest::qWaitFor(
                [&] {
                    const auto gelesen = QCoro::waitFor(desktop.zwischenablageLesen(1s));
                    return gelesen && !gelesen->isEmpty();
                },
                5000)) {
            state.SkipWithError("xclip wurde nicht Besitzer der Zwischenablage");
            return;
        }
        ::kill(pid_t(besitzer.processId()), SIGSTOP);
    }
    if (stoerung == Stoerung::haengendesZiel)
        ::kill(fenster.pid(), SIGSTOP);

    qint64 laengste = 0;
    for (auto _ : state) {
        QSignalSpy ruhig(&paste, &PasteService::ruhig);
        // A new ticker for each round, started before the target is captured, so that capturing
        // counts and the time between rounds does not.
        Ticker ticker;
        const EinfuegeZiel ziel = paste.jetzt();
        // waitFor() keeps the event loop turning, so mere waiting lets the ticks go on; only
        // blocking calls widen the gap.
        QCoro::waitFor(paste.ausgeben(QStringLiteral("Diktat"), ziel));
        // wait() needs a signal emitted after it is called; without this check, a round already
        // finished would sit out the full 10 s.
        if (paste.beschaeftigt())
            ruhig.wait(10000);
        // The maximum over all rounds, not an average: 3, 40 and 5 ms give 40.
        laengste = std::max(laengste, ticker.laengste());
    }
    state.counters["max_stall_ms"] = double(laengste);

    // Resumed before fenster is destroyed on return, as a stopped process cannot react to a normal
    // request to quit.
    if (stoerung == Stoerung::haengendesZiel)
        ::kill(fenster.pid(), SIGCONT);
    if (stoerung == Stoerung::haengenderBesitzer) {
        ::kill(pid_t(besitzer.processId()), SIGCONT);
        besitzer.kill();
        besitzer.waitForFinished();
    }
}

} // namespace

static void BM_HaengendesZiel(benchmark::State& state)
{
    diktatAusgeben(state, Stoerung::haengendesZiel);
}
// The fixed count keeps the library from calling the function again, with its whole setup, to find
// a suitable number of rounds.
BENCHMARK(BM_HaengendesZiel)->Iterations(6)->Unit(benchmark::kMillisecond);

static void BM_FensterMit3000Widgets(benchmark::State& state)
{
    diktatAusgeben(state, Stoerung::grossesFenster);
}
BENCHMARK(BM_FensterMit3000Widgets)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_HaengenderZwischenablageBesitzer(benchmark::State& state)
{
    diktatAusgeben(state, Stoerung::haengenderBesitzer);
}
BENCHMARK(BM_HaengenderZwischenablageBesitzer)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must exist before any benchmark runs: the timers, the clipboard and the event loop depend on
    // it.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
