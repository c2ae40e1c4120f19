// The recorder on a real PulseAudio server (scripts/start-test-services starts one with a
// fake microphone "testmic" fed through the sink "micfeed").
#include "LogMitschnitt.h"
#include "WavInhalt.h"
#include "audio/AudioRecorder.h"
#include "platform/linux/PulseAudioSystem.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Blocks for up to 10 s without running the event loop. Neither the exit code nor stderr is looked
// at, so a failed command shows up only as an empty or unexpected string. Trimming drops the
// newline, which lets a returned module number be passed straight back to unload-module.
QString pactl(const QStringList& argumente)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), argumente);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Takes the samples as they lie in the file, channels interleaved. A full-length sine of amplitude
// 0.5 gives 0.5 / sqrt(2), about 0.354; silence around it pulls the value down. Empty input gives
// 0 and not NaN, so a "> 0.2" check on it fails cleanly.
double rms(const std::vector<float>& proben)
{
    double summe = 0;
    for (float x : proben)
        summe += double(x) * x;
    return proben.empty() ? 0 : std::sqrt(summe / double(proben.size()));
}

} // namespace

// Each test shapes the server to its needs through quelle() and pactl(), then lets an
// AudioRecorder run against it. Modules and helper processes are noted in the members, so that
// cleanup() can undo them after every test, including one that a failed QVERIFY left early.
class TestPulseAudio : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;
    // Module numbers in load order. The order matters: cleanup() unloads from the end, and two
    // tests pick a module by its position. A test that unloads one itself must take it out of the
    // list.
    QStringList m_module;
    // The pacat processes that keep the null sinks running, one for each quelle() call.
    QList<QProcess*> m_stille;
    QString m_ton;

    // Splitting at every space also cuts through a quoted property list; pactl joins the arguments
    // with spaces again, so the server still sees the quotes as a pair.
    QString modul(const QString& argumente)
    {
        const QString nummer = pactl(QStringList {QStringLiteral("load-module")} + argumente.split(QLatin1Char(' ')));
        m_module << nummer;
        return nummer;
    }

    // A clocked source: a null sink of that format, kept running with silence, and a
    // source remapped from its monitor.
    void quelle(const QString& name, const QString& eigenschaften, int rate = 48000, int kanaele = 2)
    {
        // Every call of quelle() adds two entries to m_module: first this sink, then the source
        // remapped from its monitor.
        modul(
            QStringLiteral("module-null-sink sink_name=%1-feed rate=%2 channels=%3").arg(name).arg(rate).arg(kanaele));
        // Started after the sink is loaded, because pacat names it as its device, and before
        // bereit(), which would otherwise wait for a sink with no clock.
        auto* stille = new QProcess(this);
        stille->setStandardInputFile(QStringLiteral("/dev/zero"));
        stille->start(QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("-d"), name + QStringLiteral("-feed"),
                QStringLiteral("--rate"), QString::number(rate), QStringLiteral("--channels"), QString::number(kanaele),
                QStringLiteral("--latency-msec=20")});
        m_stille << stille;
        // The properties go on the remapped source, so device.bus and device.form_factor can be
        // chosen for each test. The two-argument arg() fills both places in one pass.
        modul(QStringLiteral("module-remap-source source_name=%1 master=%1-feed.monitor source_properties=%2")
                  .arg(name, eigenschaften));
        bereit(name);
    }

    // A freshly made null sink renders its first block late; wait until its source delivers.
    static void bereit(const QString& quelle)
    {
        // Listens as a second client beside the later recorder, and is killed once enough has
        // come, since parec would go on for ever.
        QProcess lauscher;
        lauscher.start(QStringLiteral("parec"), {QStringLiteral("-d"), quelle, QStringLiteral("--latency-msec=20")});
        QByteArray gehoert;
        // readAllStandardOutput() empties the pipe's buffer each time, so the pieces are added up
        // across the retries until more than 4096 bytes have come.
        QTRY_VERIFY_WITH_TIMEOUT((gehoert += lauscher.readAllStandardOutput()).size() > 4096, 10000);
        lauscher.kill();
        lauscher.waitForFinished();
    }

    // Plays the test tone into a sink in real time; the event loop runs meanwhile.
    bool abspielen(const QString& sink)
    {
        // The spy is connected before the start, so a quick exit can't be missed. wait() runs the
        // event loop, which the recorder in the same thread may need. If paplay can't be started,
        // finished never comes and the result is false after 10 s.
        QProcess spieler;
        QSignalSpy fertig(&spieler, &QProcess::finished);
        spieler.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink, m_ton});
        return fertig.wait(10000) && spieler.exitCode() == 0;
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip all the tests. That matters because they load modules and
    // change the default source of whatever server PULSE_SERVER points to.
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("PULSE_SERVER"),
            "run under scripts/start-test-services, which starts a private sound server");
        // The variables being set doesn't prove that a server answers; pactl() then returns
        // nothing and the check fails.
        QVERIFY2(pactl({QStringLiteral("info")}).contains(QStringLiteral("Server Name")), "no sound server");
        m_ton = m_ordner.filePath(QStringLiteral("ton.wav"));
        // 1.5 s of a 440 Hz sine at amplitude 0.5, stereo, 16-bit, 48000 Hz. The length and level
        // limits in the tests below are worked out from these numbers, so change them together.
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                         QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), m_ton,
                         QStringLiteral("synth"), QStringLiteral("1.5"), QStringLiteral("sine"), QStringLiteral("440"),
                         QStringLiteral("vol"), QStringLiteral("0.5")}),
            0);
    }

    // Qt Test calls this after each test function, whether it passed or not.
    void cleanup()
    {
        for (QProcess* p : std::as_const(m_stille)) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        m_stille.clear();
        // Last loaded goes first, so a remapped source is gone before the sink whose monitor it
        // reads.
        while (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module.takeLast()});
        // Tests move the default source, and the next one expects the fake microphone there.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("testmic")});
    }

    void aufnahmeBekannterAudiodaten()
    {
        PulseAudioSystem system;
        AudioRecorder recorder(system);
        // Atomic, so the counts hold whichever thread the recorder calls the receiver on.
        std::atomic<int> buffer = 0;
        std::atomic<int> kurz = 0; // buffers shorter than requested: only the last one may be
        recorder.setPufferEmpfaenger([&](const AudioBuffer& b) {
            ++buffer;
            if (b.frames != AudioRecorder::pufferFrames)
                ++kurz;
        });
        QVERIFY(recorder.start());
        QVERIFY(abspielen(QStringLiteral("micfeed")));
        // Gives the end of the tone time to get through the server into the recorder before it is
        // stopped.
        QTest::qWait(200);
        const auto pfad = recorder.stop();
        QVERIFY(pfad);

        // The user's words: readable by nobody else, not in the shared /tmp.
        QCOMPARE(QFileInfo(*pfad).absolutePath(), *system.aufnahmeOrdner());
        QCOMPARE(*system.aufnahmeOrdner(),
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                + QStringLiteral("/velodikt/aufnahmen"));
        // The mask keeps the owner, group and other bits and drops the "user" digit, in which Qt
        // repeats the rights of the current user. A file with mode 0600 reads as 0x6600 and
        // becomes 0x6000, which is ReadOwner | WriteOwner; any group or other right would remain
        // and fail the comparison.
        QCOMPARE(QFile::permissions(*pfad) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFile::permissions(QFileInfo(*pfad).absolutePath()) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const WavInhalt wav = wavLesen(*pfad);
        // Deleted before its contents are checked, so a failing check below leaves no recording
        // behind.
        QFile::remove(*pfad);
        QCOMPARE(wav.rate, 48000);
        QCOMPARE(wav.kanaele, 2);
        QCOMPARE(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // The tone alone makes 1.5 * 48000 * 2 = 144000 samples; 134400 are asked for, which
        // allows a loss of 0.1 s.
        QVERIFY2(wav.proben.size() >= size_t(48000 * 2 * 1.4), qPrintable(QString::number(wav.proben.size())));
        // With about 0.354 for the pure tone, 0.2 is still reached when the 1.5 s of tone lie in
        // roughly 4.6 s of recording.
        QVERIFY2(rms(wav.proben) > 0.2, qPrintable(QString::number(rms(wav.proben))));
        QVERIFY(buffer > 10);
        QVERIFY(kurz <= 1);
    }

    // A meeting records on its own stream, as 16-bit mono, while dictations come and go.
    void besprechungNebenDiktat()
    {
        PulseAudioSystem system;
        AudioRecorder besprechung(system);
        // Set before start(), so that the first file already has this format and name.
        besprechung.setAblage({AudioDateiArt::pcm16Mono, QStringLiteral("besprechung-")});
        AudioRecorder diktat(system);
        QVERIFY(besprechung.start());
        QVERIFY(abspielen(QStringLiteral("micfeed")));
        // The dictation starts and stops between tones: the meeting hears three, the dictation
        // just the second.
        QVERIFY(diktat.start());
        QVERIFY(abspielen(QStringLiteral("micfeed")));
        const auto diktatPfad = diktat.stop();
        QVERIFY(diktatPfad);
        QVERIFY(abspielen(QStringLiteral("micfeed")));
        // Stopping the dictation must not have ended the other recorder.
        QVERIFY(besprechung.isRecording());
        const auto pfad = besprechung.stop();
        QVERIFY(pfad);
        QVERIFY(QFileInfo(*pfad).fileName().startsWith(QStringLiteral("besprechung-")));

        const WavInhalt wav = wavLesen(*pfad);
        const WavInhalt diktatWav = wavLesen(*diktatPfad);
        QFile::remove(*pfad);
        QFile::remove(*diktatPfad);
        QCOMPARE(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // With one channel, samples equal frames. Three tones make 4.5 * 48000 = 216000, against
        // the 211200 asked for below.
        QCOMPARE(wav.kanaele, 1);
        QCOMPARE(wav.rate, 48000);
        // All three tones, none cut short by the dictation starting or stopping.
        QVERIFY2(wav.proben.size() >= size_t(48000 * 4.4), qPrintable(QString::number(wav.proben.size())));
        QVERIFY2(rms(wav.proben) > 0.2, qPrintable(QString::number(rms(wav.proben))));
        QCOMPARE(diktatWav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        QCOMPARE(diktatWav.kanaele, 2);
        QVERIFY2(rms(diktatWav.proben) > 0.2, qPrintable(QString::number(rms(diktatWav.proben))));
    }

    // The default is a Bluetooth headset, with a USB and a built-in microphone beside it. Starting
    // the recorder has to move the system default to the built-in one, not just record from there.
    void bluetoothWirdUmgangen()
    {
        quelle(QStringLiteral("headset"), QStringLiteral("'device.bus=bluetooth device.form_factor=headset'"));
        quelle(QStringLiteral("usbmic"), QStringLiteral("'device.bus=usb device.form_factor=microphone'"));
        quelle(QStringLiteral("intern"), QStringLiteral("'device.bus=pci device.form_factor=internal'"));
        pactl({QStringLiteral("set-default-source"), QStringLiteral("headset")});
        // The short list has tab-separated columns, number first and name second. The tabs in the
        // pattern keep "intern-feed.monitor" from matching. The number is needed for the expected
        // log line.
        const QString intern = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                   .split(QLatin1Char('\n'))
                                   .filter(QRegularExpression(QStringLiteral("\tintern\t")))
                                   .value(0)
                                   .section(QLatin1Char('\t'), 0, 0);

        PulseAudioSystem system;
        AudioRecorder recorder(system);
        // Registered before start(). The test also fails if this message never comes, so it is a
        // check and not only a filter.
        QTest::ignoreMessage(QtInfoMsg,
            qPrintable(QStringLiteral("Bluetooth-Mikro umgangen – System-Mikro jetzt Gerät %1").arg(intern)));
        QVERIFY(recorder.start());
        QCOMPARE(pactl({QStringLiteral("get-default-source")}), QStringLiteral("intern"));
        QFile::remove(recorder.stop().value());
    }

    // The current source is unloaded during a recording that must carry on from another one.
    void quelleVerschwindet()
    {
        quelle(QStringLiteral("wechsel"), QStringLiteral("'device.bus=usb device.form_factor=microphone'"));
        pactl({QStringLiteral("set-default-source"), QStringLiteral("wechsel")});
        PulseAudioSystem system;
        // The server's report of the ended stream is the cue, no retry interval.
        AudioRecorder recorder(system, std::chrono::hours(1));
        QVERIFY(recorder.start());
        const QString pfad = *recorder.aktuellerPfad();
        QTest::qWait(300);

        LogMitschnitt log;
        // The desktop picks the next input; the recording goes on there, into the same file.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("testmic")});
        // The last module is the remapped source itself; its sink stays for cleanup(). The new
        // default is set beforehand, so it is already in place when the stream ends.
        pactl({QStringLiteral("unload-module"), m_module.takeLast()});
        QTRY_VERIFY_WITH_TIMEOUT(
            log.zeilen().contains(QStringLiteral("velodikt.audio info: Engine nach Unterbrechung wieder gestartet")),
            10000);
        QVERIFY(log.zeilen().contains(QStringLiteral("velodikt.audio info: Engine unterbrochen – starte neu…")));
        QVERIFY(abspielen(QStringLiteral("micfeed")));
        QTest::qWait(200);
        // The same path as before the break: no second file was begun.
        QCOMPARE(recorder.stop(), pfad);

        const WavInhalt wav = wavLesen(pfad);
        QFile::remove(pfad);
        // The silence from before the switch is in the file too and lowers the RMS. For 1.5 s of
        // tone, 0.1 is still reached in about 18 s of recording.
        QCOMPARE(wav.rate, 48000);
        // The tone played after the switch is in the file.
        QVERIFY2(rms(wav.proben) > 0.1, qPrintable(QString::number(rms(wav.proben))));
    }

    // Here the next source has another format than the open file, so the recording stays paused
    // instead of going on, and what was recorded before is kept.
    void formatWechselNachEinerSekunde()
    {
        quelle(QStringLiteral("breit"), QStringLiteral("'device.bus=usb device.form_factor=microphone'"));
        quelle(QStringLiteral("schmal"), QStringLiteral("'device.bus=usb device.form_factor=microphone'"), 16000, 1);
        pactl({QStringLiteral("set-default-source"), QStringLiteral("breit")});
        PulseAudioSystem system;
        AudioRecorder recorder(system);
        QVERIFY(recorder.start());
        // Leaves room above the one second of audio that the last check asks for.
        QTest::qWait(1300);

        QTest::ignoreMessage(QtCriticalMsg,
            "Recovery: HW-Format gewechselt (48000.000000 -> 16000.000000 Hz) – Aufnahme bleibt pausiert");
        pactl({QStringLiteral("set-default-source"), QStringLiteral("schmal")});
        // Unloading the remap source of "breit" (the third module from the end).
        pactl({QStringLiteral("unload-module"), m_module.takeAt(1)});
        // Time for the recorder to notice the lost source and turn the new one down.
        QTest::qWait(1500);
        // Paused still counts as recording, so stop() has a file to hand back.
        QVERIFY(recorder.isRecording());
        const QString pfad = recorder.stop().value();
        const WavInhalt wav = wavLesen(pfad);
        QFile::remove(pfad);
        QCOMPARE(wav.rate, 48000);
        QCOMPARE(wav.kanaele, 2);
        // One second of stereo, 96000 samples; the 1.3 s before the switch would make about
        // 124800.
        QVERIFY(wav.proben.size() >= size_t(48000 * 2));
    }

    // A folder or file left open by an older version is narrowed before anything is written.
    void offeneRechteWerdenEingeengt()
    {
        PulseAudioSystem system;
        const QString ordner = system.aufnahmeOrdner().value();
        // Qt's hex digits stand for owner, user, group and other: 0x7755 is mode 0755, and 0x6644
        // below is 0644.
        QVERIFY(QFile::setPermissions(ordner, QFileDevice::Permissions(0x7755)));
        const QString pfad = ordner + QStringLiteral("/alt.wav");
        QFile alt(pfad);
        QVERIFY(alt.open(QIODevice::WriteOnly));
        alt.close();
        QVERIFY(QFile::setPermissions(pfad, QFileDevice::Permissions(0x6644)));

        // Asking for the folder again is what narrows it; the path must stay the same.
        QCOMPARE(system.aufnahmeOrdner(), ordner);
        QCOMPARE(QFile::permissions(ordner) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Opening the existing file for writing has to take away the rights of group and others.
        QVERIFY(system.dateiZumSchreiben(pfad, {48000, 1}));
        QCOMPARE(QFile::permissions(pfad) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(pfad);
    }

    void keinEingang()
    {
        // Only the monitor of an output is left as default: no input.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
        PulseAudioSystem system;
        AudioRecorder recorder(system);
        QTest::ignoreMessage(QtCriticalMsg, "Input nicht bereit (0 Hz / 0 ch)");
        // start() must return an error here, and the recorder must not be left in the recording
        // state.
        const auto e = recorder.start();
        QCOMPARE(e.error().errorDescription(),
            QStringLiteral("Mikrofon nicht bereit – bitte kurz warten und erneut auslösen."));
        QVERIFY(!recorder.isRecording());
        // Inputs do exist, but the default is not among them, so the refusal comes from the
        // default and not from an empty list.
        QVERIFY(system.geraete().liste().value().size() >= 1);
        QVERIFY(!system.geraete().liste()->contains(system.geraete().standardEingang().value()));
    }
};

// Runs with a QCoreApplication: an event loop for signals and timers, but no display needed.
QTEST_GUILESS_MAIN(TestPulseAudio)
#include "tst_pulseaudio.moc"
