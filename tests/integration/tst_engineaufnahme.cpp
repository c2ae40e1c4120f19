// A dictation through the real microphone recorder on the test sound server: the level
// meter follows the sound, the recogniser gets a real WAV file, which is gone afterwards.
#include "EngineFakes.h"
#include "NurErkennung.h"
#include "audio/AudioRecorder.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/LokalTranscriber.h"
#include "ui/EngineAnzeige.h"
#include "ui/PegelAnzeige.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sndfile.h>

// Each test builds the whole chain on the stack: the recorder takes its sound from
// PulseAudioSystem, the engine drives the recorder, and a fake output collects the text. Sound
// gets in by playing a file with paplay into the device micfeed while the engine records, so the
// order is fixed: start recording, play, wait until paplay has exited, stop. The first test fakes
// recognition and looks at the WAV and the level meter; the second recognises for real and looks
// at the text.
class TestEngineAufnahme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Without PULSE_SERVER a PulseAudio client falls back to its default server, and the tests
        // would play and record there. A failure here keeps all test functions from running.
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run under scripts/start-test-services");
    }

    void diktatMitPegel_data()
    {
        QTest::addColumn<bool>("hoertZu");
        QTest::newRow("level meter on") << true;
        QTest::newRow("level meter off") << false;
    }
    void diktatMitPegel()
    {
        QFETCH(bool, hoertZu);
        QTemporaryDir ordner;
        const QString ton = ordner.filePath(QStringLiteral("ton.wav"));
        // One second of a 300 Hz sine in stereo, peaking at 0.7 of full scale. If sox cannot be
        // started, execute returns a negative number, so that fails here as well.
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                         QStringLiteral("2"), ton, QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                         QStringLiteral("300"), QStringLiteral("vol"), QStringLiteral("0.7")}),
            0);

        FakeEinstellungsSpeicher speicher;
        speicher.setzen(SettingsKey::hoertZuAnzeige, hoertZu);
        FakeSecretItems geheimnisse;
        Schluesselbund schluesselbund(geheimnisse);
        AppSettings settings(speicher, schluesselbund);
        PulseAudioSystem system;
        AudioRecorder recorder(system);
        PegelAnzeige pegel;
        EngineAnzeige anzeige(pegel);
        FakeEngineFabrik fabrik;
        FakeAusgabe ausgabe;
        UmschreibKette kette(fabrik, settings, schluesselbund);
        DictationEngine engine(recorder, fabrik, kette, ausgabe, anzeige, settings, schluesselbund);

        float hoechsterPegel = 0;
        // Keeps the highest level seen, since the value at a single moment says little about the
        // tone. With the meter off it must stay at its starting 0.
        connect(&pegel, &PegelAnzeige::pegelChanged, this,
            [&] { hoechsterPegel = std::max(hoechsterPegel, pegel.pegel()); });

        engine.startRecording(Mode::normal);
        QVERIFY(engine.isRecording());
        // Read while the recording runs and kept, because the path is needed again after
        // processing to check that the file is gone.
        const QString datei = *recorder.aktuellerPfad();
        QProcess spieler;
        QSignalSpy fertig(&spieler, &QProcess::finished);
        spieler.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), ton});
        QVERIFY(fertig.wait(10000));

        // What the recogniser is handed: a finished WAV with the sound in it.
        SF_INFO info {};
        fabrik.erkennung = QStringLiteral("Hallo");
        engine.stopAndProcess();
        // Opened directly after stopAndProcess, before the test handles further events. The file
        // is deleted by the end of processing, so a wait in between could lose it.
        SNDFILE* f = sf_open(QFile::encodeName(datei).constData(), SFM_READ, &info);
        QVERIFY(f);
        sf_close(f);
        QCOMPARE(info.samplerate, 48000);
        // Frames count once per time step, whatever the number of channels: the tone alone is
        // 48000 frames, and 40000 is about 0.83 s.
        QVERIFY(info.frames > 40000);
        QTRY_VERIFY(!engine.isProcessing());
        QCOMPARE(engine.lastResult(), QStringLiteral("Hallo"));
        QVERIFY(!QFile::exists(datei));

        if (hoertZu)
            QVERIFY2(hoechsterPegel > 0.8f, qPrintable(QString::number(hoechsterPegel)));
        else
            QCOMPARE(hoechsterPegel, 0.0f);
    }

    // Dictation end to end on the device: a recording played into the microphone is
    // recognised by the on-device engine and lands in the history.
    void diktatAufDemGeraet()
    {
        FakeEinstellungsSpeicher speicher;
        FakeSecretItems geheimnisse;
        Schluesselbund schluesselbund(geheimnisse);
        AppSettings settings(speicher, schluesselbund);
        settings.setLanguage(QStringLiteral("en"));
        PulseAudioSystem system;
        AudioRecorder recorder(system);
        PegelAnzeige pegel;
        EngineAnzeige anzeige(pegel);
        // Declared before fabrik and engine because the lambda holds a reference to it. Locals are
        // destroyed in reverse order, so it outlives both.
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
        // Recognition is real; everything after it stays a fake.
        NurErkennung fabrik(
            [&erkennung](const QString& language) { return std::make_unique<LokalTranscriber>(erkennung, language); },
            erkennung.modellOrdner(QStringLiteral("en-US")));
        FakeAusgabe ausgabe;
        UmschreibKette kette(fabrik, settings, schluesselbund);
        DictationEngine engine(recorder, fabrik, kette, ausgabe, anzeige, settings, schluesselbund);

        engine.startRecording(Mode::normal);
        QVERIFY(engine.isRecording());
        // Lead-in before the first word; the wait after playback does the same for the last one.
        // The text is checked at both ends, so a cut at either would fail.
        QTest::qWait(300);
        QProcess spieler;
        QSignalSpy fertig(&spieler, &QProcess::finished);
        spieler.start(QStringLiteral("paplay"),
            {QStringLiteral("-d"), QStringLiteral("micfeed"),
                QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav")});
        QVERIFY(fertig.wait(10000));
        QTest::qWait(400);
        engine.stopAndProcess();
        // Real recognition may need longer than the five seconds QTRY_VERIFY waits by default.
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isProcessing(), 20000);
        QCOMPARE(engine.status(), QStringLiteral("Fertig: Velo"));
        QCOMPARE(engine.history().size(), 1);
        // What went through the sound server is close to, not exactly, the shipped recording.
        const QString text = engine.history().first().raw;
        QVERIFY2(text.startsWith(QStringLiteral("eight of spades")) && text.endsWith(QStringLiteral("seven of hearts")),
            qPrintable(text));
        // Put out exactly once and identical to the raw text in the history, so nothing on the way
        // has rewritten it.
        QCOMPARE(ausgabe.ausgegeben, QStringList({text}));
    }
};

QTEST_GUILESS_MAIN(TestEngineAufnahme)
#include "tst_engineaufnahme.moc"
