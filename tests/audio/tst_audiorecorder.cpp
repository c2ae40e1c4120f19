/*
 * Runs the recorder against a fake audio system and checks files, log lines and error texts for
 * starting, stopping, write errors and recovery after an interruption. A test sets fields of the
 * fake (hardware format, errors to return, folder), calls the recorder, pushes buffers through the
 * fake's current stream, and reads back the files, the stream count and the protocol of calls. A
 * field must be set before the call that is to meet it. Recovery runs from the event loop, so
 * those tests wait with the QTRY macros instead of checking at once.
 */
#include "audio/AudioRecorder.h"
#include "platform/fake/FakeAudioSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The vector holds frames times channels samples: 4096 frames at 2 channels make 8192 floats. The
// checks here count frames, so the sample value itself does not matter.
AudioBufferKopie puffer(AudioFormat format, qsizetype frames = AudioRecorder::pufferFrames)
{
    return {format, std::vector<float>(size_t(frames * format.channels), 0.25f)};
}

} // namespace

// Qt Test runs each private slot as a test between init() and cleanup(), and once per row if it
// has a _data() partner. Helpers such as liefern() therefore stay outside the slots section.
class TestAudioRecorder : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeAudioSystem> m_system;
    std::unique_ptr<AudioRecorder> m_recorder;

    // Looks up the current stream at each call, because recovery puts a new one in place, and
    // builds the buffer in that stream's own format. After a change to 16000 Hz mono, 4096 frames
    // are 4096 samples and no longer 8192.
    void liefern(qsizetype frames = AudioRecorder::pufferFrames)
    {
        const auto b = puffer(m_system->strom()->quellenFormat(), frames);
        m_system->strom()->liefern(b.ansicht());
    }

private Q_SLOTS:
    void init()
    {
        m_system = std::make_unique<FakeAudioSystem>();
        // The second argument is the retry interval. At 20 ms, two retries take about 40 ms, far
        // less than the five seconds a QTRY macro waits by default.
        m_recorder = std::make_unique<AudioRecorder>(*m_system, 20ms);
    }
    // The recorder is built on *m_system, and init() replaces the system first. Releasing the
    // recorder here keeps it from outliving the system it was given.
    void cleanup() { m_recorder.reset(); }

    void startUndAufnahme()
    {
        // ignoreMessage() also expects: the test fails if the message has not come by its end. It
        // has to stand before the call that logs.
        QTest::ignoreMessage(QtInfoMsg, "HW format: 48000.000000 Hz, 2 ch");
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression(QStringLiteral("^Recording started: velodikt-[0-9A-F-]{36}\\.wav$")));
        QVERIFY(m_recorder->start());
        QVERIFY(m_recorder->isRecording());

        const QString pfad = m_recorder->aktuellerPfad().value();
        QCOMPARE(QFileInfo(pfad).absolutePath(), QDir(*m_system->ordner).absolutePath());
        // Stricter than the log pattern above, which takes 36 hex digits and hyphens in any order:
        // here the groups must be 8-4-4-4-12, in upper case.
        QVERIFY(QRegularExpression(
            QStringLiteral("^velodikt-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))
                    .match(QFileInfo(pfad).fileName())
                    .hasMatch());
        QCOMPARE(m_system->dateien.size(), 1);
        QCOMPARE(m_system->dateien[0]->pfad, pfad);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(m_system->dateien[0]->format, (AudioFormat {48000, 2}));
        QVERIFY(m_system->protokoll.contains(QStringLiteral("empfaengerSetzen(4096, 48000 Hz, 2 ch)")));

        // The observer sees each buffer before it is written.
        QList<qint64> dateiLaengeBeimAufruf;
        const auto stand = m_system->dateien[0];
        // The observer captures locals by reference, while the recorder lives on until cleanup().
        // It is replaced and finally cleared below, before those locals go out of scope.
        m_recorder->setPufferEmpfaenger([&](const AudioBuffer& b) {
            QCOMPARE(b.frames, AudioRecorder::pufferFrames);
            dateiLaengeBeimAufruf << stand->frames;
        });
        liefern();
        liefern();
        // Had the write come first, the observer would have seen 4096 and 8192.
        QCOMPARE(dateiLaengeBeimAufruf, QList<qint64>({0, 4096}));
        QCOMPARE(stand->frames, 8192);

        // The owner replaces the observer while recording.
        int neu = 0;
        m_recorder->setPufferEmpfaenger([&](const AudioBuffer&) { ++neu; });
        liefern();
        QCOMPARE(neu, 1);
        m_recorder->setPufferEmpfaenger({});
        liefern();
        // Four buffers were delivered under three observer states: set, replaced and empty. All
        // four are in the file, so writing does not depend on an observer.
        QCOMPARE(stand->frames, 4 * 4096);

        QTest::ignoreMessage(QtInfoMsg, "Recording stopped: 0 bytes");
        QCOMPARE(m_recorder->stop(), pfad);
        QVERIFY(!m_recorder->isRecording());
        QVERIFY(!stand->offen);
        // Once stopped, the stream has no receiver left that could hand a late buffer to the
        // closed file.
        QVERIFY(!m_system->strom()->hatEmpfaenger());
    }

    // Without a value in the second column the fake's input has no format of its own. A zero in
    // either hardware field makes the whole format unready: {0, 2} and {44100, 0} are both logged
    // as 0 Hz / 0 ch.
    void keinEingang_data()
    {
        QTest::addColumn<AudioFormat>("hardware");
        QTest::addColumn<std::optional<AudioFormat>>("eingang");
        QTest::addColumn<QString>("log");
        QTest::newRow("0 Hz") << AudioFormat {0, 2} << std::optional<AudioFormat>()
                              << QStringLiteral("Input nicht bereit (0 Hz / 0 ch)");
        QTest::newRow("0 channels") << AudioFormat {44100, 0} << std::optional<AudioFormat>()
                                    << QStringLiteral("Input nicht bereit (0 Hz / 0 ch)");
        QTest::newRow("input differs") << AudioFormat {48000, 1} << std::optional(AudioFormat {16000, 1})
                                       << QStringLiteral("Input-Format abweichend (16000.000000 vs 48000.000000 Hz)");
        // The channel count alone is enough for a mismatch. The log line names only the rates, so
        // it shows 48000 twice.
        QTest::newRow("input channels differ")
            << AudioFormat {48000, 2} << std::optional(AudioFormat {48000, 1})
            << QStringLiteral("Input-Format abweichend (48000.000000 vs 48000.000000 Hz)");
    }
    void keinEingang()
    {
        QFETCH(AudioFormat, hardware);
        QFETCH(std::optional<AudioFormat>, eingang);
        QFETCH(QString, log);
        m_system->hardware = hardware;
        m_system->eingang = eingang;
        // Counted before start(), since streams may exist already; only the difference is checked.
        const int vorher = m_system->stroeme();
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(log));
        const auto e = m_recorder->start();
        // The user gets the same sentence in all rows; the cause is told only in the log.
        QCOMPARE(e.error().errorDescription(),
            QStringLiteral("Mikrofon nicht bereit – bitte kurz warten und erneut auslösen."));
        QVERIFY(!m_recorder->isRecording());
        QVERIFY(m_system->dateien.isEmpty());
        QCOMPARE(m_system->stroeme(), vorher + 2); // one for the try, a fresh one after it
        QVERIFY(!m_system->protokoll.contains(QStringLiteral("verbinden")));

        // A later start can succeed.
        m_system->hardware = {48000, 2};
        // Both fields have to be put right: a leftover input format would still differ from the
        // hardware.
        m_system->eingang.reset();
        QVERIFY(m_recorder->start());
    }

    // The file is created before the stream is connected, so a failure here leaves the protocol
    // without a connect. The path stays set, unlike after a failed connect in
    // stromVerbindetNicht().
    void dateiNichtAnlegbar()
    {
        m_system->dateiFehler = Fehler(QStringLiteral("Keine Berechtigung"));
        QCOMPARE(m_recorder->start().error().errorDescription(), QStringLiteral("Keine Berechtigung"));
        QVERIFY(m_recorder->aktuellerPfad()); // keeps the new name
        QVERIFY(!m_recorder->isRecording());
        QVERIFY(!m_system->protokoll.contains(QStringLiteral("verbinden")));
    }

    // Without a private folder nothing is recorded: never into a place others can read.
    void keinPrivaterOrdner()
    {
        m_system->ordner.reset();
        // The format is logged before the folder is asked for, so this start gets past the input
        // check and fails at the folder.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^HW format")));
        const auto e = m_recorder->start();
        QVERIFY(!e);
        QVERIFY(e.error().errorDescription().startsWith(QStringLiteral("Kein privater Ordner für die Aufnahme")));
        QVERIFY(m_system->dateien.isEmpty());
        QVERIFY(!m_recorder->isRecording());
    }

    // By the time the connect fails, the file exists. The recorder has to undo its steps: close
    // the file, forget the path and take the receiver off the stream.
    void stromVerbindetNicht()
    {
        m_system->startFehler = Fehler(QStringLiteral("Quelle belegt"));
        QCOMPARE(m_recorder->start().error().errorDescription(), QStringLiteral("Quelle belegt"));
        QVERIFY(!m_recorder->aktuellerPfad());
        QVERIFY(!m_recorder->isRecording());
        QVERIFY(!m_system->dateien[0]->offen);
        // Compares everything from the first connect onwards, so a second attempt or a missing
        // removal of the receiver would show.
        QCOMPARE(m_system->protokoll.mid(m_system->protokoll.indexOf(QStringLiteral("verbinden"))),
            QStringList({QStringLiteral("verbinden"), QStringLiteral("empfaengerEntfernen")}));
    }

    // A start() during a recording needs no stop() in between. The first file is closed with its
    // 4096 frames, and the second gets a path of its own.
    void neuerStartSchliesstAlteDatei()
    {
        QVERIFY(m_recorder->start());
        const QString erste = *m_recorder->aktuellerPfad();
        liefern();
        QVERIFY(m_recorder->start());
        QVERIFY(*m_recorder->aktuellerPfad() != erste);
        QCOMPARE(m_system->dateien.size(), 2);
        QVERIFY(!m_system->dateien[0]->offen);
        QCOMPARE(m_system->dateien[0]->frames, 4096);
        QVERIFY(m_system->dateien[1]->offen);
    }

    // Before any recording stop() has no path to return; after one it keeps returning the last
    // path, also when called again.
    void stopOhneAufnahme()
    {
        QCOMPARE(m_recorder->stop(), std::nullopt);
        QVERIFY(m_recorder->start());
        const QString pfad = *m_recorder->aktuellerPfad();
        QTest::ignoreMessage(QtInfoMsg, "Recording stopped: 0 bytes");
        m_recorder->stop();
        // Nothing logged the second time; the last file is still named.
        QCOMPARE(m_recorder->stop(), pfad);
    }

    void schreibFehler()
    {
        QVERIFY(m_recorder->start());
        m_system->schreibFehler = Fehler(QStringLiteral("Datenträger voll"));
        int gesehen = 0;
        m_recorder->setPufferEmpfaenger([&](const AudioBuffer&) { ++gesehen; });
        QTest::ignoreMessage(QtCriticalMsg, "Write error: Datenträger voll");
        liefern();
        // The fake could write again from here on. That the file still has 0 frames shows that the
        // recorder itself holds on to the first error.
        m_system->schreibFehler.reset();
        liefern();
        // Said once; the file stays as far as it was written, with nothing after a gap, and
        // the recording (and what listens to it) goes on.
        QCOMPARE(gesehen, 2);
        QCOMPARE(m_system->dateien[0]->frames, 0);
        QVERIFY(m_recorder->isRecording());
        QVERIFY(m_recorder->schreibFehler());
        QVERIFY(m_recorder->schreibFehler()->errorDescription().contains(QStringLiteral("Datenträger voll")));
    }

    void erholungInDieselbeDatei()
    {
        QVERIFY(m_recorder->start());
        liefern();
        QTest::ignoreMessage(QtInfoMsg, "Engine unterbrochen – starte neu…");
        QTest::ignoreMessage(QtInfoMsg, "Engine nach Unterbrechung wieder gestartet");
        // Taken before the interruption, so that the replacement stream counts as the one new
        // stream.
        const int vorher = m_system->stroeme();
        m_system->strom()->unterbrechen();
        QTRY_COMPARE(m_system->stroeme(), vorher + 1);
        QVERIFY(m_system->strom()->verbunden());
        liefern();
        QCOMPARE(m_system->dateien.size(), 1);
        // One buffer before and one after the interruption: 2 * 4096 = 8192 frames in a single
        // file.
        QCOMPARE(m_system->dateien[0]->frames, 8192);
        QVERIFY(m_recorder->isRecording());
    }

    // With less than a second recorded, a new hardware format starts the file afresh under the
    // same path. The 4096 frames so far, about 85 ms, are given up, and the second file counts
    // only what comes after the change.
    void formatWechselInDerErstenSekunde()
    {
        QVERIFY(m_recorder->start());
        liefern(); // 4096 frames < 1 s at 48 kHz
        m_system->hardware = {16000, 1};
        QTest::ignoreMessage(QtInfoMsg, "Recovery: WAV neu im Format 16000.000000 Hz angelegt");
        m_system->strom()->unterbrechen();
        QTRY_COMPARE(m_system->dateien.size(), 2);
        // Waited for separately, as the new file may be there before the stream is connected.
        QTRY_VERIFY(m_system->strom()->verbunden());
        QCOMPARE(m_system->dateien[1]->pfad, m_system->dateien[0]->pfad);
        QCOMPARE(m_system->dateien[1]->format, (AudioFormat {16000, 1}));
        QVERIFY(!m_system->dateien[0]->offen);
        liefern();
        QCOMPARE(m_system->dateien[1]->frames, 4096);
    }

    // From one second on, the file is kept and the recorder waits for its format to return. Twelve
    // buffers are the fewest that get there: 11 * 4096 = 45056 is still below 48000.
    void formatWechselNachEinerSekunde()
    {
        QVERIFY(m_recorder->start());
        for (int i = 0; i < 12; ++i) // 49152 frames ≥ 1 s at 48 kHz
            liefern();
        m_system->hardware = {44100, 2};
        QTest::ignoreMessage(QtCriticalMsg,
            "Recovery: HW-Format gewechselt (48000.000000 -> 44100.000000 Hz) – Aufnahme bleibt pausiert");
        m_system->strom()->unterbrechen();
        const int vorher = m_system->stroeme();
        QTRY_VERIFY(m_system->stroeme() >= vorher + 2); // retried every interval
        QVERIFY(!m_system->strom()->verbunden());
        QVERIFY(m_recorder->isRecording());
        QCOMPARE(m_system->dateien.size(), 1);
        QVERIFY(m_system->dateien[0]->offen);

        // As soon as the hardware is back in the file's format, capture resumes.
        m_system->hardware = {48000, 2};
        QTRY_VERIFY(m_system->strom()->verbunden());
        liefern();
        // Twelve buffers before the pause and one after it; the pause itself adds nothing to the
        // file.
        QCOMPARE(m_system->dateien[0]->frames, 13 * 4096);
        QCOMPARE(m_recorder->stop(), m_system->dateien[0]->pfad);
        QVERIFY(!m_system->dateien[0]->offen);
    }

    // A missing microphone does not end the recording: it stays active through the failed attempts
    // and connects once the hardware reports a usable format.
    void erholungOhneMikrofon()
    {
        QVERIFY(m_recorder->start());
        m_system->hardware = {0, 0};
        QTest::ignoreMessage(QtCriticalMsg, "Recovery: Mikrofon nicht bereit (0.000000 vs 0.000000 Hz)");
        m_system->strom()->unterbrechen();
        const int vorher = m_system->stroeme();
        QTRY_VERIFY(m_system->stroeme() > vorher);
        QVERIFY(m_recorder->isRecording());
        m_system->hardware = {48000, 2};
        QTRY_VERIFY(m_system->strom()->verbunden());
    }

    // The server's report is the cue: no retry interval is waited out first.
    void unterbrechungSofortGemeldet()
    {
        // A recorder of its own on the same fake. With an hour between retries, a new stream
        // within the five seconds of the QTRY macro can only come from the report itself.
        AudioRecorder recorder(*m_system, 1h);
        QVERIFY(recorder.start());
        QTest::ignoreMessage(QtInfoMsg, "Engine unterbrochen – starte neu…");
        QTest::ignoreMessage(QtInfoMsg, "Engine nach Unterbrechung wieder gestartet");
        const int vorher = m_system->stroeme();
        m_system->strom()->unterbrechen();
        QTRY_COMPARE(m_system->stroeme(), vorher + 1);
        QVERIFY(m_system->strom()->verbunden());
        QVERIFY(recorder.isRecording());
    }

    // A stream let go of reports nothing; a stop ends the retries.
    void stopBeendetDieWiederversuche()
    {
        QVERIFY(m_recorder->start());
        m_system->hardware = {0, 0};
        m_system->strom()->unterbrechen();
        const int vorher = m_system->stroeme();
        QTRY_VERIFY(m_system->stroeme() >= vorher + 2); // tried again
        m_recorder->stop();
        // Counted after stop(), so a stream made by stop() itself would not be mistaken for a
        // retry.
        const int gestoppt = m_system->stroeme();
        QTest::qWait(100); // five intervals: nothing may happen
        QCOMPARE(m_system->stroeme(), gestoppt);
    }
};

// A QCoreApplication is enough: it supplies the event loop that recovery and the QTRY macros need,
// without a display.
QTEST_GUILESS_MAIN(TestAudioRecorder)
#include "tst_audiorecorder.moc"
