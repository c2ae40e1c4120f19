// Reading aloud as a user hears it (run under scripts/start-test-services): from
// Strg+Alt+S to the first sample on the speakers minus the speech service's own time (a
// stand-in that answers after a fixed 200 ms), the silence between two parts while the
// next one was synthesised ahead, and from the second Strg+Alt+S to silence. Times are
// read off the speakers' monitor: sample positions, so the monitor's own delay cancels.

#include "Mitschnitt.h"
#include "TestFenster.h"
#include "TestHttpServer.h"
#include "VelodiktProzess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cmath>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

using namespace std::chrono_literals;

namespace {

constexpr auto dienstzeit = 200ms;

QByteArray audio(double sekunden, double hertz)
{
    const int n = int(sekunden * 24000);
    QByteArray pcm(n * 2, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        qToLittleEndian(qint16(10000 * std::sin(2 * M_PI * hertz * i / 24000)), pcm.data() + 2 * i);
    return QByteArray(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")") + pcm.toBase64()
        + QByteArray(R"("}}]}}]})");
}

void kuerzel()
{
    XTestEingabe::taste(XK_Control_L, true);
    XTestEingabe::taste(XK_Alt_L, true);
    XTestEingabe::taste(XK_s, true);
    XTestEingabe::taste(XK_s, false);
    XTestEingabe::taste(XK_Alt_L, false);
    XTestEingabe::taste(XK_Control_L, false);
}

bool laut(std::int16_t s)
{
    return std::abs(int(s)) > 1000;
}

// Velodikt with a Gemini key, the stand-in as its Gemini, a window with text selected.
struct Aufbau {
    QTemporaryDir home;
    TestHttpServer gemini;
    std::unique_ptr<VelodiktProzess> velodikt;
    std::unique_ptr<Fenster> fenster;
    Mitschnitt mitschnitt;

    bool bereit(const QString& text)
    {
        QDir(home.path()).mkpath(QStringLiteral(".config/gemini"));
        QFile key(home.filePath(QStringLiteral(".config/gemini/api_key")));
        if (!key.open(QIODevice::WriteOnly))
            return false;
        key.write("AIza-bench\n");
        key.close();
        velodikt = std::make_unique<VelodiktProzess>(QStringLiteral(R"({"sttEngine": "apple", "geminiEndpoint": "%1"})")
                                                         .arg(gemini.basis().toString())
                                                         .toUtf8());
        velodikt->umgebung(QStringLiteral("HOME"), home.path());
        velodikt->starten();
        if (!velodikt->warten(QStringLiteral("Velodikt bereit")))
            return false;
        fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        return QTest::qWaitFor([&] { return fenster->hat(QStringLiteral("bereit")); }, 10000)
            && fenster->befehl(QStringLiteral("setzen ") + text) && fenster->befehl(QStringLiteral("auswahl"))
            && mitschnitt.starten();
    }
    // The first loud sample from `ab` on, waiting for it.
    qsizetype ersterLauter(qsizetype ab)
    {
        qsizetype gefunden = -1;
        (void)QTest::qWaitFor(
            [&] {
                const auto& s = mitschnitt.samples();
                for (qsizetype i = ab; i < s.size() && gefunden < 0; ++i)
                    if (laut(s[i]))
                        gefunden = i;
                return gefunden >= 0;
            },
            20000);
        return gefunden;
    }
    // Waits until `sekunden` of silence follow the sound; the last loud sample.
    qsizetype stilleNach(qsizetype ab, double sekunden)
    {
        qsizetype letzter = ab;
        (void)QTest::qWaitFor(
            [&] {
                const auto& s = mitschnitt.samples();
                for (qsizetype i = letzter; i < s.size(); ++i)
                    if (laut(s[i]))
                        letzter = i;
                return s.size() - letzter > qsizetype(sekunden * Mitschnitt::rate);
            },
            30000);
        return letzter;
    }
};

double sekunden(qsizetype samples)
{
    return double(samples) / Mitschnitt::rate;
}

} // namespace

static void BM_TasteBisErsterTon(benchmark::State& state)
{
    Aufbau a;
    if (!a.bereit(QStringLiteral("Ein kurzer Satz."))) {
        state.SkipWithError("Aufbau fehlgeschlagen");
        return;
    }
    for (auto _ : state) {
        a.gemini.antworte(200, audio(0.4, 800), "application/json", dienstzeit);
        const qsizetype gedrueckt = a.mitschnitt.anzahl();
        kuerzel();
        const qsizetype erster = a.ersterLauter(gedrueckt);
        if (erster < 0) {
            state.SkipWithError("nichts zu hören");
            return;
        }
        state.SetIterationTime(std::max(0.0, sekunden(erster - gedrueckt) - dienstzeit.count() / 1e3));
        a.stilleNach(erster, 0.3);
    }
}
BENCHMARK(BM_TasteBisErsterTon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_LueckeZwischenTeilen(benchmark::State& state)
{
    Aufbau a;
    // Two parts: the first one is at most 250 characters.
    if (!a.bereit(QString(238, QLatin1Char('A')) + QStringLiteral(". Zweiter Satz."))) {
        state.SkipWithError("Aufbau fehlgeschlagen");
        return;
    }
    for (auto _ : state) {
        a.gemini.antworte(200, audio(1.0, 600), "application/json", dienstzeit);
        a.gemini.antworte(200, audio(0.5, 1500), "application/json", dienstzeit);
        const qsizetype gedrueckt = a.mitschnitt.anzahl();
        kuerzel();
        const qsizetype erster = a.ersterLauter(gedrueckt);
        const qsizetype ende = a.stilleNach(erster, 0.6);
        // The longest run of quiet samples inside the sound (a sine is quiet only briefly).
        const auto& s = a.mitschnitt.samples();
        qsizetype luecke = 0;
        qsizetype lauf = 0;
        for (qsizetype i = erster; i <= ende; ++i) {
            lauf = laut(s[i]) ? 0 : lauf + 1;
            luecke = std::max(luecke, lauf);
        }
        state.SetIterationTime(sekunden(luecke));
    }
}
BENCHMARK(BM_LueckeZwischenTeilen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_StopBisStille(benchmark::State& state)
{
    Aufbau a;
    if (!a.bereit(QStringLiteral("Ein langer Satz."))) {
        state.SkipWithError("Aufbau fehlgeschlagen");
        return;
    }
    for (auto _ : state) {
        a.gemini.antworte(200, audio(8, 800));
        const qsizetype start = a.mitschnitt.anzahl();
        kuerzel();
        const qsizetype erster = a.ersterLauter(start);
        (void)QTest::qWaitFor([&] { return a.mitschnitt.anzahl() > erster + Mitschnitt::rate / 2; }, 10000);
        const qsizetype gedrueckt = a.mitschnitt.anzahl();
        kuerzel();
        const qsizetype letzter = a.stilleNach(gedrueckt, 0.5);
        state.SetIterationTime(sekunden(std::max<qsizetype>(0, letzter - gedrueckt)));
    }
}
BENCHMARK(BM_StopBisStille)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
