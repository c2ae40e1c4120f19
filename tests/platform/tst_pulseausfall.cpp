// The sound server dies during a recording: the recording goes on into the same file once a
// server is back, and the file is a good WAV whatever happens. The test runs a PulseAudio
// server of its own, so it may kill it.
#include "LogMitschnitt.h"
#include "WavInhalt.h"
#include "audio/AudioRecorder.h"
#include "platform/linux/PulseAudioSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// The loudest stretch of 0.1 s, as RMS.
double lautesteZehntel(const WavInhalt& w, size_t von, size_t bis)
{
    const size_t fenster = size_t(w.rate / 10 * w.kanaele);
    double beste = 0;
    for (size_t a = von; a + fenster <= std::min(bis, w.proben.size()); a += fenster) {
        double summe = 0;
        for (size_t i = a; i < a + fenster; ++i)
            summe += double(w.proben[i]) * w.proben[i];
        beste = std::max(beste, std::sqrt(summe / double(fenster)));
    }
    return beste;
}

} // namespace

class TestPulseAusfall : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;
    QProcess m_server;
    QProcess m_einspeisung;
    QString m_tonA;
    QString m_tonB;

    static bool pactlInfo()
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return p.waitForFinished(5000) && p.exitCode() == 0;
    }

    void serverStarten()
    {
        // Off the session bus (found through XDG_RUNTIME_DIR too), where the tests' own server
        // holds PulseAudio's name.
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        umgebung.remove(QStringLiteral("DISPLAY"));
        umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_ordner.filePath(QStringLiteral("pulse")));
        m_server.setProcessEnvironment(umgebung);
        m_server.start(QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("-F"), QStringLiteral(TEST_SOUND_PA),
                QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=no"),
                QStringLiteral("--log-target=file:") + m_ordner.filePath(QStringLiteral("pulse.log"))});
        QVERIFY(m_server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pactlInfo(), 15000);
        // The null sink's clock runs only while something plays into it.
        m_einspeisung.setStandardInputFile(QStringLiteral("/dev/zero"));
        m_einspeisung.start(QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("-d"), QStringLiteral("micfeed"), QStringLiteral("--rate"),
                QStringLiteral("48000"), QStringLiteral("--channels"), QStringLiteral("2"),
                QStringLiteral("--latency-msec=20")});
        QVERIFY(m_einspeisung.waitForStarted());
        // A fresh null sink renders its first block late; wait until the microphone delivers.
        QProcess lauscher;
        lauscher.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("testmic")});
        QByteArray gehoert;
        QTRY_VERIFY_WITH_TIMEOUT((gehoert += lauscher.readAllStandardOutput()).size() > 16384, 15000);
        lauscher.kill();
        lauscher.waitForFinished();
    }

    void serverToeten()
    {
        m_einspeisung.kill();
        m_einspeisung.waitForFinished();
        m_server.kill();
        m_server.waitForFinished();
    }

    bool abspielen(const QString& ton)
    {
        QProcess spieler;
        QSignalSpy fertig(&spieler, &QProcess::finished);
        spieler.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), ton});
        return fertig.wait(15000) && spieler.exitCode() == 0;
    }

    QString ton(const QString& name, const QString& hz, const QString& lautstaerke)
    {
        const QString pfad = m_ordner.filePath(name);
        QProcess::execute(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), pfad, QStringLiteral("synth"),
                QStringLiteral("1"), QStringLiteral("sine"), hz, QStringLiteral("vol"), lautstaerke});
        return pfad;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_ordner.isValid());
        const QString laufzeit = m_ordner.filePath(QStringLiteral("pulse"));
        QVERIFY(QDir().mkpath(laufzeit));
        qputenv("PULSE_RUNTIME_PATH", laufzeit.toLocal8Bit());
        qputenv("PULSE_STATE_PATH", m_ordner.filePath(QStringLiteral("zustand")).toLocal8Bit());
        qputenv("PULSE_SERVER", ("unix:" + laufzeit + QStringLiteral("/native")).toLocal8Bit());
        const QString client = m_ordner.filePath(QStringLiteral("client.conf"));
        QFile conf(client);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("autospawn = no\n");
        conf.close();
        qputenv("PULSE_CLIENTCONFIG", client.toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_ordner.filePath(QStringLiteral("cache")).toLocal8Bit());
        m_tonA = ton(QStringLiteral("a.wav"), QStringLiteral("440"), QStringLiteral("0.5"));
        m_tonB = ton(QStringLiteral("b.wav"), QStringLiteral("660"), QStringLiteral("0.5"));
        serverStarten();
    }

    void cleanupTestCase() { serverToeten(); }

    // Killed and started again: the recording resumes into the same file; both tones are in it.
    // Killed for good: what was heard is in a readable file.
    void serverStirbt_data()
    {
        QTest::addColumn<bool>("wiederDa");
        QTest::newRow("und kommt wieder") << true;
        QTest::newRow("und bleibt weg") << false;
    }
    void serverStirbt()
    {
        QFETCH(bool, wiederDa);
        if (m_server.state() != QProcess::Running)
            serverStarten();
        LogMitschnitt log;
        PulseAudioSystem system;
        AudioRecorder recorder(system);
        QVERIFY(recorder.start());
        const QString pfad = *recorder.aktuellerPfad();
        QVERIFY(abspielen(m_tonA));

        serverToeten();
        QTRY_VERIFY_WITH_TIMEOUT(
            log.zeilen().contains(QStringLiteral("velodikt.audio info: Engine unterbrochen – starte neu…")), 10000);
        if (wiederDa) {
            serverStarten();
            QTRY_VERIFY_WITH_TIMEOUT(log.zeilen().contains(QStringLiteral(
                                         "velodikt.audio info: Engine nach Unterbrechung wieder gestartet")),
                15000);
            QVERIFY(abspielen(m_tonB));
        }
        QCOMPARE(recorder.stop(), pfad);

        const WavInhalt wav = wavLesen(pfad);
        QFile::remove(pfad);
        QCOMPARE(wav.rate, 48000);
        QCOMPARE(wav.kanaele, 2);
        // Tone A before the fault; tone B after it, at the end of the file.
        const size_t zweiSekunden = size_t(2 * 48000 * 2);
        QVERIFY2(wav.proben.size() > size_t(48000 * 2), qPrintable(QString::number(wav.proben.size())));
        QVERIFY2(lautesteZehntel(wav, 0, wav.proben.size()) > 0.3, "tone A missing");
        if (wiederDa) {
            const size_t ende = wav.proben.size();
            QVERIFY2(lautesteZehntel(wav, ende > zweiSekunden ? ende - zweiSekunden : 0, ende) > 0.3, "tone B missing");
        }
    }

    // The recordings folder on a file system of 256 KB, full after well under a second:
    // the recorder says why, once, and its file is a good WAV of what fitted.
    void plattVoll()
    {
        if (m_server.state() != QProcess::Running)
            serverStarten();
        const QString ordner = m_ordner.filePath(QStringLiteral("cache/velodikt/aufnahmen"));
        QVERIFY(QDir().mkpath(ordner));
        if (QProcess::execute(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                    QStringLiteral("size=256k,mode=700"), QStringLiteral("tmpfs"), ordner})
            != 0)
            QSKIP("mounting a small tmpfs needs root (as in CI)");
        auto aushaengen = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {ordner}); });

        LogMitschnitt log;
        PulseAudioSystem system;
        AudioRecorder recorder(system);
        QVERIFY(recorder.start());
        QVERIFY(abspielen(m_tonA));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.schreibFehler().has_value(), 10000);
        const std::optional<QString> pfad = recorder.stop();
        QVERIFY(pfad);
        QVERIFY2(recorder.schreibFehler()->errorDescription().contains(QStringLiteral("Speicherplatz voll")),
            qPrintable(recorder.schreibFehler()->errorDescription()));
        QCOMPARE(log.zeilen().filter(QStringLiteral("Write error")).size(), 1);

        // What the header says is there, is there.
        SF_INFO info {};
        SNDFILE* f = sf_open(QFile::encodeName(*pfad).constData(), SFM_READ, &info);
        QVERIFY(f);
        std::vector<float> proben(size_t(info.frames * info.channels));
        QCOMPARE(sf_readf_float(f, proben.data(), info.frames), info.frames);
        sf_close(f);
        QVERIFY2(info.frames > 4096, qPrintable(QString::number(info.frames)));
        QVERIFY(QFileInfo(*pfad).size() >= qint64(info.frames) * 8);

        // The next recording starts afresh, and with room it is written whole.
        QFile::remove(*pfad);
        aushaengen.dismiss();
        QCOMPARE(QProcess::execute(QStringLiteral("umount"), {ordner}), 0);
        QVERIFY(recorder.start());
        QVERIFY(abspielen(m_tonB));
        QVERIFY(recorder.stop());
        QVERIFY(!recorder.schreibFehler());
        QFile::remove(*recorder.aktuellerPfad());
    }
};

QTEST_GUILESS_MAIN(TestPulseAusfall)
#include "tst_pulseausfall.moc"
