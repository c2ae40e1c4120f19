// The application as a user runs it (run under scripts/start-test-services): start-up to
// ready (keys installed), memory when idle, and the delay from letting go of right Alt to
// the text arriving in another window, minus what the recogniser itself took.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

namespace {

// Velodikt in a session of its own, with on-device recognition in English.
class Velodikt {
public:
    Velodikt()
    {
        QDir(m_home.path()).mkpath(QStringLiteral("config/velodikt"));
        QFile f(m_home.filePath(QStringLiteral("config/velodikt/defaults.json")));
        f.open(QIODevice::WriteOnly);
        f.write(R"({"sttEngine": "apple", "language": "en"})");
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_prozess.setProcessEnvironment(env);
    }
    ~Velodikt()
    {
        m_prozess.terminate();
        m_prozess.waitForFinished(5000);
    }
    void starten() { m_prozess.start(QStringLiteral(VELODIKT_BINARY), QStringList()); }
    // Waits until a log line has come `anzahl` times; false after 30 s.
    bool warten(const QString& text, qsizetype anzahl = 1)
    {
        QElapsedTimer uhr;
        uhr.start();
        while (m_log.count(text) < anzahl) {
            if (uhr.elapsed() > 30000)
                return false;
            m_prozess.waitForReadyRead(5);
            m_log += QString::fromUtf8(m_prozess.readAllStandardError());
        }
        return true;
    }
    // The time stamp of the last log line holding `text`, in ms since the epoch.
    qint64 zeitpunkt(const QString& text) const
    {
        const qsizetype stelle = m_log.lastIndexOf(text);
        const qsizetype zeile = m_log.lastIndexOf(QLatin1Char('\n'), stelle) + 1;
        return QDateTime::fromString(m_log.mid(zeile, 23), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
            .toMSecsSinceEpoch();
    }
    // Proportional set size: the memory this process really holds.
    double pssMiB() const
    {
        QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(m_prozess.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const auto treffer
            = QRegularExpression(QStringLiteral("Pss:\\s+(\\d+) kB")).match(QString::fromLatin1(f.readAll()));
        return treffer.hasMatch() ? treffer.captured(1).toDouble() / 1024 : 0;
    }

private:
    QTemporaryDir m_home;
    QProcess m_prozess;
    QString m_log;
};
} // namespace

static void BM_StartBisBereit(benchmark::State& state)
{
    for (auto _ : state) {
        Velodikt velodikt;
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
        Velodikt velodikt;
        velodikt.starten();
        if (!velodikt.warten(QStringLiteral("Velodikt bereit"))) {
            state.SkipWithError("Velodikt wurde nicht bereit");
            return;
        }
        QThread::sleep(2);
        state.counters["PSS_MiB"] = velodikt.pssMiB();
    }
}
BENCHMARK(BM_SpeicherImLeerlauf)->Iterations(1)->Unit(benchmark::kMillisecond);

// Loslassen → Text im Feld, ohne die Zeit des Erkenners.
static void BM_LoslassenBisText(benchmark::State& state)
{
    QProcess fenster;
    fenster.start(QStringLiteral(TESTFENSTER), {QStringLiteral("velodikt-testfenster")});
    QString ausgabe;
    Velodikt velodikt;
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
