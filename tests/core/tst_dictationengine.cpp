/*
 * Runs a DictationEngine through whole dictations against fakes and checks the outcome: status
 * text, history, output, and which services were asked in which order. init() builds a new
 * EngineMitFakes for every test and data row. A test first puts settings and canned results into
 * the fakes, then starts and stops a recording, and lets the Qt event loop run until
 * isProcessing() turns false. The fake factory writes each client it makes and each call into
 * protokoll, so routing is checked by comparing strings there. HOME is one temporary directory
 * shared by the tests, and its .config folder is removed before each of them.
 */
#include "EngineFakes.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

// Qt Test runs the private slots in order and feeds a slot such as engines() one row at a time
// from its engines_data(). QVERIFY and QCOMPARE return from the current function when they fail,
// so they need a void function. That is why the helpers report a bool for the calling slot to
// check.
class TestDictationEngine : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Owns the engine and its fakes. The raw pointers below point into it, so they are valid from
    // init() until cleanup() and must not be kept across tests.
    std::unique_ptr<EngineMitFakes> m_welt;
    FakeEinstellungsSpeicher* m_speicher = nullptr;
    FakeSecretItems* m_schluesselbund = nullptr;
    AppSettings* m_settings = nullptr;
    FakeRecorder* m_recorder = nullptr;
    FakeEngineFabrik* m_fabrik = nullptr;
    FakeAusgabe* m_ausgabe = nullptr;
    FakeLiveAnzeige* m_anzeige = nullptr;
    DictationEngine* m_engine = nullptr;

    // One whole dictation: key down, key up, wait until processing is over.
    bool diktieren(Mode mode)
    {
        // A refused start throws nothing and shows only in isRecording(). Returning false at once
        // makes the calling QVERIFY fail there instead of continuing with a dictation that never
        // began.
        m_engine->startRecording(mode);
        if (!m_engine->isRecording())
            return false;
        // Processing usually goes on after this call returns and needs the event loop, which
        // qWaitFor keeps running. If it is still busy after 5 seconds the helper returns false.
        m_engine->stopAndProcess();
        return QTest::qWaitFor([&] { return !m_engine->isProcessing(); }, 5000);
    }

    bool diktieren(const ModusWahl& wahl)
    {
        m_engine->startRecording(wahl);
        if (!m_engine->isRecording())
            return false;
        m_engine->stopAndProcess();
        return QTest::qWaitFor([&] { return !m_engine->isProcessing(); }, 5000);
    }

    // Names the clients asked to rewrite, in order of the calls. It looks for ".rewrite(" so that
    // entries for making a client, such as "claude(key=…", are not counted. Making one and using
    // one are separate entries.
    QStringList umschreiber() const
    {
        QStringList namen;
        // Cutting at the first dot turns "claude.rewrite(Rohtext | P)" into "claude". Dots later
        // in the text or prompt do not matter, because section 0 ends at the first one.
        for (const QString& eintrag : m_fabrik->protokoll)
            if (eintrag.contains(QStringLiteral(".rewrite(")))
                namen << eintrag.section(QLatin1Char('.'), 0, 0);
        return namen;
    }

private Q_SLOTS:
    // Must be set before an engine exists, so that lookups below the home directory, such as the
    // Gemini key file, land in the temporary directory and not in the real user's settings.
    void initTestCase() { qputenv("HOME", m_home.path().toLocal8Bit()); }

    void init()
    {
        // m_home lives as long as the test object, so the Gemini key file written by one row of
        // umschreibReihenfolge() would still be there for the next. The row without a Gemini key
        // would then find one.
        QDir(m_home.path() + QStringLiteral("/.config")).removeRecursively();
        m_welt = std::make_unique<EngineMitFakes>();
        m_speicher = m_welt->speicher.get();
        m_schluesselbund = m_welt->geheimnisse.get();
        m_settings = m_welt->settings.get();
        m_recorder = m_welt->recorder.get();
        m_fabrik = m_welt->fabrik.get();
        m_ausgabe = m_welt->ausgabe.get();
        m_anzeige = m_welt->anzeige.get();
        m_engine = m_welt->engine.get();
    }
    // Runs after every test and every row, also after a failed one, so no engine with a recording
    // or pending work is carried over. The raw pointers dangle from here until the next init().
    void cleanup() { m_welt.reset(); }

    void diktatOhneUmschreiben()
    {
        // The white space is part of the test. The string has 2 + 10 + 2 = 14 characters, which is
        // the count expected in the "STT raw" log line, while result and history must hold the 10
        // characters of the trimmed text.
        m_fabrik->erkennung = QStringLiteral("  Hallo Welt \n");
        // Has to be connected before recording starts, or the first status change would be missing
        // from the count at the end.
        QSignalSpy status(m_engine, &DictationEngine::statusChanged);
        QCOMPARE(m_engine->status(), QStringLiteral("Bereit"));

        m_engine->startRecording(Mode::normal);
        QVERIFY(m_engine->isRecording());
        QCOMPARE(m_engine->status(), QStringLiteral("Aufnahme läuft… (Velo)"));
        // The target for the text is captured when the key goes down, before there is any text. By
        // the time recognition is over the user may have moved to another window.
        QCOMPARE(m_ausgabe->zieleErfasst, 1);
        // Taken now because the file is gone once processing is over, and its name is needed for
        // the expected log line as well as for the check that it was deleted.
        const QString datei = m_recorder->letzteDatei;

        // ignoreMessage() is a check too: Qt Test fails the function if an announced message does
        // not come. It must therefore stand before the call that logs it, with exactly the same
        // type and text.
        QTest::ignoreMessage(QtInfoMsg,
            qPrintable(QStringLiteral("Processing %1 mode=normal engine=apple").arg(QFileInfo(datei).fileName())));
        QTest::ignoreMessage(QtInfoMsg, "STT raw: 14 Zeichen");
        m_engine->stopAndProcess();
        // Both flags have already changed when stopAndProcess() returns. There is no moment in
        // between where the engine looks idle and would accept another recording.
        QVERIFY(!m_engine->isRecording());
        QVERIFY(m_engine->isProcessing());
        QTRY_VERIFY(!m_engine->isProcessing());

        // The whole list is compared, which also shows that no rewriting client was made in this
        // mode. "Datei da" means the recording still existed when the recogniser was called, so it
        // may be deleted only after that.
        QCOMPARE(m_fabrik->protokoll,
            QStringList({QStringLiteral("lokal(language=de)"), QStringLiteral("transcribe(Datei da)")}));
        QCOMPARE(m_engine->lastResult(), QStringLiteral("Hallo Welt"));
        QCOMPARE(m_engine->history().size(), 1);
        QCOMPARE(m_engine->history()[0].raw, QStringLiteral("Hallo Welt"));
        QCOMPARE(m_engine->history()[0].rewritten, QStringLiteral("Hallo Welt"));
        QCOMPARE(m_engine->history()[0].mode, Mode::normal);
        QCOMPARE(m_ausgabe->ausgegeben, QStringList({QStringLiteral("Hallo Welt")}));
        QCOMPARE(m_ausgabe->letztesZiel->pid, pid_t(4242));
        QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Velo"));
        QVERIFY(!QFile::exists(datei));
        QVERIFY(status.size() >= 3); // recording, transcribing, done
    }

    // A key press during processing is dropped without a trace: no recording, no new status text
    // and no call to the recorder. A status change here would hide the progress of the dictation
    // still running.
    void startWaehrendVerarbeitungWirdIgnoriert()
    {
        m_engine->startRecording(Mode::plus);
        m_engine->stopAndProcess();
        QVERIFY(m_engine->isProcessing());
        const QString vorher = m_engine->status();
        m_engine->startRecording(Mode::normal);
        QVERIFY(!m_engine->isRecording());
        QCOMPARE(m_engine->status(), vorher);
        // starts counts the recordings the recorder was asked for. It is 1 although
        // startRecording() was called twice, so the engine turned the second call away before it
        // reached the recorder.
        QCOMPARE(m_recorder->starts, 1);
        QTRY_VERIFY(!m_engine->isProcessing());
        // Pressing again while recording starts nothing either.
        m_engine->startRecording(Mode::normal);
        // The second press comes with another mode. The count goes from 1 to 2 and not to 3, and
        // the mode stays normal, so a recording keeps the mode it was started with.
        m_engine->startRecording(Mode::plus);
        QCOMPARE(m_recorder->starts, 2);
        QCOMPARE(m_engine->activeMode(), Mode::normal);
    }

    // When the recorder cannot start, the engine has to return to its idle state: the recorder's
    // message with "Fehler: " in front, no recording, and no receiver for audio buffers left
    // behind.
    void recorderStartetNicht()
    {
        m_recorder->startFehler
            = Fehler(QStringLiteral("Mikrofon nicht bereit – bitte kurz warten und erneut auslösen."));
        m_engine->startRecording(Mode::plus);
        QVERIFY(!m_engine->isRecording());
        QCOMPARE(m_engine->status(),
            QStringLiteral("Fehler: Mikrofon nicht bereit – bitte kurz warten und erneut auslösen."));
        QVERIFY(!m_recorder->pufferEmpfaenger());
        // A successful start captures one target, a failed one none. The target may be captured
        // only once the recorder is running.
        QCOMPARE(m_ausgabe->zieleErfasst, 0);
    }

    // Stopping without a file ends the dictation inside stopAndProcess() itself. The checks follow
    // without waiting for the event loop, so both flags must be false as soon as the call returns.
    void keineAufnahme()
    {
        m_recorder->keineDatei = true;
        m_engine->startRecording(Mode::plus);
        m_engine->stopAndProcess();
        QCOMPARE(m_engine->status(), QStringLiteral("Keine Aufnahme"));
        QVERIFY(!m_engine->isRecording());
        QVERIFY(!m_engine->isProcessing());
        QVERIFY(!m_recorder->pufferEmpfaenger());
    }

    // The disk filled up during the recording: a clear message, nothing half pasted, the
    // incomplete file gone.
    void aufnahmeUnvollstaendig()
    {
        m_recorder->schreibfehler = Fehler(QStringLiteral("Die Aufnahme ließ sich nicht vollständig speichern (No "
                                                          "space left on device) – ist der Speicherplatz voll?"));
        m_engine->startRecording(Mode::plus);
        const QString datei = m_recorder->letzteDatei;
        m_engine->stopAndProcess();
        // The recorder's own message is shown unchanged, without a prefix such as "STT-Fehler: ".
        // As above, this path is finished when stopAndProcess() returns.
        QCOMPARE(m_engine->status(), m_recorder->schreibfehler->errorDescription());
        QVERIFY(!m_engine->isRecording());
        QVERIFY(!m_engine->isProcessing());
        // An empty protokoll means that no recogniser was even made for the incomplete file.
        QVERIFY(m_fabrik->protokoll.isEmpty());
        QVERIFY(!QFile::exists(datei));
        QVERIFY(m_ausgabe->ausgegeben.isEmpty());
    }

    void verwerfen()
    {
        m_engine->startRecording(Mode::plus);
        const QString datei = m_recorder->letzteDatei;
        QVERIFY(QFile::exists(datei));
        m_engine->verwerfen();
        QVERIFY(!QFile::exists(datei));
        QVERIFY(!m_engine->isRecording());
        QCOMPARE(m_engine->status(), QStringLiteral("Bereit"));
        // Lets the event loop run for a moment. A recognition queued by mistake would then have
        // the chance to write to protokoll, and the check below would notice it.
        QTest::qWait(20);
        QVERIFY(m_fabrik->protokoll.isEmpty());
        // Only while recording.
        m_engine->setStatus(QStringLiteral("x"));
        // With no recording running, both calls must return without doing anything. The status "x"
        // is a marker that a "Bereit" or "Keine Aufnahme" would overwrite.
        m_engine->verwerfen();
        m_engine->stopAndProcess();
        QCOMPARE(m_engine->status(), QStringLiteral("x"));
    }

    // The on-device model loads when the key goes down, in the language set then; other
    // engines (and live recognition, whose session loads its own) leave it alone.
    void modellBeimTastendruck_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QStringList>("vorbereitet");
        // The expected list holds the language and not a flag. The test sets "en" where the
        // default is "de", so an entry "en" shows that the current setting was used.
        QTest::newRow("on this computer") << QStringLiteral("apple") << false << QStringList {QStringLiteral("en")};
        QTest::newRow("openai") << QStringLiteral("openai") << false << QStringList {};
        QTest::newRow("live") << QStringLiteral("live") << true << QStringList {};
    }
    void modellBeimTastendruck()
    {
        QFETCH(QString, engine);
        QFETCH(bool, live);
        QFETCH(QStringList, vorbereitet);
        m_settings->setSttEngine(engine);
        m_settings->setLanguage(QStringLiteral("en"));
        m_fabrik->live = live;
        // Neither building the engine nor changing engine and language may load a model. This
        // check makes sure that the entry found below comes from startRecording().
        QVERIFY(m_fabrik->vorbereitet.isEmpty());
        m_engine->startRecording(Mode::normal);
        QVERIFY(m_engine->isRecording());
        QCOMPARE(m_fabrik->vorbereitet, vorbereitet);
        // Ends the recording without recognising anything, as the test is about the key press
        // alone.
        m_engine->verwerfen();
    }

    // Engines that cannot run here, each with the message the user gets. Each message names the
    // cause, and all but the one for the missing key also point to the settings.
    void engines_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("status");
        QTest::newRow("parakeet")
            << QStringLiteral("parakeet")
            << QStringLiteral(
                   "Parakeet gibt es auf diesem Computer nicht – bitte Engine in den Einstellungen umstellen.");
        QTest::newRow("whisperkit")
            << QStringLiteral("whisperkit")
            << QStringLiteral(
                   "WhisperKit gibt es auf diesem Computer nicht – bitte Engine in den Einstellungen umstellen.");
        // Engine names are compared with upper and lower case: "Apple" is unknown although "apple"
        // is valid. The value is repeated in the message as it was stored.
        QTest::newRow("unknown") << QStringLiteral("Apple")
                                 << QStringLiteral("Unbekannte Engine (Apple) – bitte in den Einstellungen neu wählen");
        // The fake offers no live recogniser unless a test sets live to true, so the engine name
        // alone brings up this case. The folder in the message ends in "de", the default language.
        QTest::newRow("live without live recogniser")
            << QStringLiteral("live")
            << QStringLiteral(
                   "Velo Live braucht ein Sprachmodell für diese Sprache auf diesem Computer – bitte eines in den "
                   "Ordner "
                   "~/.local/share/velodikt/models/de legen oder die Engine in den Einstellungen umstellen.");
        QTest::newRow("openai without key") << QStringLiteral("openai") << QStringLiteral("Kein OpenAI-Key hinterlegt");
    }
    void engines()
    {
        QFETCH(QString, engine);
        QFETCH(QString, status);
        m_settings->setSttEngine(engine);
        // Recording starts even with an engine that cannot run, so diktieren() returns true. The
        // reason appears once processing ends, and the audio file must be deleted on this path as
        // well.
        QVERIFY(diktieren(Mode::plus));
        QCOMPARE(m_engine->status(), status);
        QVERIFY(!QFile::exists(m_recorder->letzteDatei));
        QVERIFY(m_fabrik->protokoll.isEmpty());
        QVERIFY(m_engine->history().isEmpty());
        QVERIFY(m_ausgabe->ausgegeben.isEmpty());
    }

    // Whether anything can recognise speech with the settings as they are.
    void einrichtungFehlt_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("modell");
        QTest::addColumn<bool>("schluessel");
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("fehlt"); // empty: nothing missing
        const QString keinModell = QStringLiteral(
            "Kein Sprachmodell für diese Sprache auf diesem Computer und kein OpenAI-Key – Diktieren ist noch nicht "
            "eingerichtet.");
        const QString keinKey = QStringLiteral(
            "OpenAI ist gewählt, aber kein OpenAI-Key hinterlegt – Diktieren ist noch nicht eingerichtet.");
        const QString openai = QStringLiteral("https://api.openai.com");
        // Plain string literals are allowed for a QString column, because Qt Test turns a const
        // char* into a QString when it is streamed into a row.
        QTest::newRow("this computer with a model") << "apple" << true << false << openai << QString();
        QTest::newRow("this computer without a model, without a key")
            << "apple" << false << false << openai << keinModell;
        // A stored OpenAI key makes up for the missing model, so nothing is reported although the
        // chosen engine has none. With neither of the two, as in the row before, setup is
        // incomplete.
        QTest::newRow("this computer without a model, with a key") << "apple" << false << true << openai << QString();
        QTest::newRow("live without a model, without a key") << "live" << false << false << openai << keinModell;
        // The reverse does not hold. With OpenAI chosen, a model on this computer does not count
        // and the missing key is reported.
        QTest::newRow("OpenAI without a key") << "openai" << true << false << openai << keinKey;
        QTest::newRow("OpenAI with a key") << "openai" << false << true << openai << QString();
        // At an address other than OpenAI's own, a missing key is no obstacle, in line with
        // eigenerDienstOhneSchluessel().
        QTest::newRow("own server without a key") << "openai" << false << false << "http://localhost:9000" << QString();
    }
    void einrichtungFehlt()
    {
        QFETCH(QString, engine);
        QFETCH(bool, modell);
        QFETCH(bool, schluessel);
        QFETCH(QString, adresse);
        QFETCH(QString, fehlt);
        m_settings->setSttEngine(engine);
        m_settings->setOpenaiEndpoint(adresse);
        m_settings->setHasOpenAIKey(schluessel);
        m_fabrik->modell = modell;
        // No value means that nothing is missing. It is turned into an empty string here to match
        // the empty expected column.
        QCOMPARE(m_engine->einrichtungFehlt().value_or(QString()), fehlt);
    }

    // A dictation that fails for want of a model or key says so for the way to the
    // settings; other failures do not.
    void einrichtungNoetigBeimDiktat_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("modell");
        QTest::addColumn<bool>("gemeldet");
        QTest::newRow("live without a model") << "live" << false << true;
        QTest::newRow("OpenAI without a key") << "openai" << true << true;
        QTest::newRow("this computer without a model") << "apple" << false << true;
        // Differs from the row before in the model alone. The recogniser fails with the same words
        // both times, so the signal must depend on whether a model is there and not on the error
        // text.
        QTest::newRow("this computer, recognition failing otherwise") << "apple" << true << false;
    }
    void einrichtungNoetigBeimDiktat()
    {
        QFETCH(QString, engine);
        QFETCH(bool, modell);
        QFETCH(bool, gemeldet);
        m_settings->setSttEngine(engine);
        m_fabrik->modell = modell;
        // This text mentions a missing model in every row, also where a model exists. An engine
        // that searched the message for such words would fail the last row.
        m_fabrik->erkennung = std::unexpected(Fehler(QStringLiteral("Kein Sprachmodell …")));
        QSignalSpy noetig(m_engine, &DictationEngine::einrichtungNoetig);
        QVERIFY(diktieren(Mode::normal));
        QTRY_VERIFY(!m_engine->isProcessing());
        // One signal per failed dictation, not one for each place that notices the problem.
        QCOMPARE(noetig.size(), gemeldet ? 1 : 0);
        if (gemeldet)
            QVERIFY(!noetig.first().first().toString().isEmpty());
    }

    void openaiErkennung_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("hinweis");
        QTest::newRow("plus: the word list") << Mode::plus << QStringLiteral("Zarge, Laibung");
        // The + binds more tightly than <<, so this is a single cell: the user's words, a comma,
        // then the built-in list. The user's own words come first.
        QTest::newRow("aufmass: with the survey words")
            << Mode::aufmass << QStringLiteral("Zarge, Laibung, ") + DictationEngine::aufmassWortliste();
    }
    void openaiErkennung()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, hinweis);
        m_settings->setSttEngine(QStringLiteral("openai"));
        m_settings->setVocabulary(QStringLiteral("Zarge, Laibung"));
        m_settings->setLanguage(QStringLiteral("en"));
        m_schluesselbund->setItem(QStringLiteral("velodikt-openai"), "sk-o");
        QVERIFY(diktieren(mode));
        // Only the first entry is compared because both modes go on to rewrite the text, which
        // adds further entries. The prompt is filled in last, so the row's text appears in it as a
        // whole.
        QCOMPARE(m_fabrik->protokoll.first(),
            QStringLiteral("openaiTranscriber(key=sk-o, model=gpt-4o-transcribe, language=en, prompt=%1)")
                .arg(hinweis));
    }

    // A transcription server of the user's own is asked without a key when none is stored;
    // OpenAI's own address still needs one.
    void eigenerDienstOhneSchluessel_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QByteArray>("schluessel");
        QTest::addColumn<QString>("erwartet"); // the transcriber made, or the status
        // A null QByteArray means that no key is stored at all. The transcriber is still made,
        // with an empty key.
        QTest::newRow("own server, no key")
            << "http://127.0.0.1:9000" << QByteArray()
            << "openaiTranscriber(key=, model=gpt-4o-transcribe, language=de, prompt=Zarge)";
        QTest::newRow("own server with a key") << "http://127.0.0.1:9000" << QByteArray("sk-o")
                                               << "openaiTranscriber(key=sk-o, model=gpt-4o-transcribe, "
                                                  "language=de, prompt=Zarge)";
        // The slash at the end must not turn OpenAI's own address into somebody else's server.
        // Without that rule this row would go ahead with an empty key.
        QTest::newRow("OpenAI with a slash, no key")
            << "https://api.openai.com/" << QByteArray() << "Kein OpenAI-Key hinterlegt";
    }
    void eigenerDienstOhneSchluessel()
    {
        QFETCH(QString, adresse);
        QFETCH(QByteArray, schluessel);
        QFETCH(QString, erwartet);
        m_settings->setSttEngine(QStringLiteral("openai"));
        m_settings->setVocabulary(QStringLiteral("Zarge"));
        m_settings->setOpenaiEndpoint(adresse);
        if (!schluessel.isNull())
            m_schluesselbund->setItem(QStringLiteral("velodikt-openai"), schluessel);
        QVERIFY(diktieren(Mode::normal));
        // The expected column holds either a factory entry or a status text, and its beginning
        // tells which. value(0) gives an empty string for an empty list, so a missing entry shows
        // up as a failed comparison and not as an access out of range.
        if (erwartet.startsWith(QStringLiteral("openaiTranscriber")))
            QCOMPARE(m_fabrik->protokoll.value(0), erwartet);
        else {
            QCOMPARE(m_engine->status(), erwartet);
            QVERIFY(m_fabrik->protokoll.isEmpty());
        }
    }

    // A locked keyring is not a missing key: the user is told to unlock it, not sent to set
    // up a key, and the stored keys stay.
    void schluesselbundGesperrt()
    {
        m_settings->setSttEngine(QStringLiteral("openai"));
        // The key is stored before the keyring is locked, so there is a key that merely cannot be
        // read. That is the case to be told apart from "Kein OpenAI-Key hinterlegt".
        m_schluesselbund->setItem(QStringLiteral("velodikt-openai"), "sk-o");
        m_schluesselbund->setGesperrt(true);
        QSignalSpy einrichtung(m_engine, &DictationEngine::einrichtungNoetig);
        QTest::ignoreMessage(QtWarningMsg, "Schlüsselbund gesperrt: OpenAI-Key nicht lesbar");
        QVERIFY(diktieren(Mode::plus));
        QCOMPARE(m_engine->status(),
            QStringLiteral("Der Schlüsselbund ist gesperrt – bitte entsperren und noch einmal diktieren."));
        QVERIFY(einrichtung.isEmpty());
        QVERIFY(m_fabrik->protokoll.isEmpty());
        QVERIFY(m_ausgabe->ausgegeben.isEmpty());
        // Failing to read a key must not lead to writing one, which could replace the stored key
        // with an empty value. The next check confirms that the content is unchanged.
        QVERIFY(!m_schluesselbund->aufrufe().contains(QStringLiteral("schreiben velodikt-openai")));
        QCOMPARE(m_schluesselbund->item(QStringLiteral("velodikt-openai")), QByteArray("sk-o"));

        // The same engine works again right after unlocking, so the failed read must not be
        // remembered. Normal mode is used because it needs no key for rewriting.
        m_schluesselbund->setGesperrt(false);
        QVERIFY(diktieren(Mode::normal));
        QCOMPARE(m_ausgabe->ausgegeben, QStringList({QStringLiteral("erkannter Text")}));
    }

    // Recognition needs no key with the default engine, so the locked keyring matters only for
    // rewriting. Claude fails, the OpenAI key is unreadable, and the recognised text is output as
    // it is. The status names the keyring and not a missing key, unlike in umschreibenOhneKeys().
    void umschreibenMitGesperrtemSchluesselbund()
    {
        m_fabrik->claudeErgebnis = fehlschlag(QStringLiteral("Kein Claude API-Key hinterlegt."));
        m_schluesselbund->setItem(QStringLiteral("velodikt-openai"), "sk-o");
        m_schluesselbund->setGesperrt(true);
        QVERIFY(diktieren(Mode::plus));
        QCOMPARE(m_ausgabe->ausgegeben, QStringList({QStringLiteral("erkannter Text")}));
        QCOMPARE(m_engine->status(), QStringLiteral("Der Schlüsselbund ist gesperrt – Rohtext."));
    }

    void aufmassWortliste()
    {
        // Counts bytes in UTF-8, where an umlaut takes two, and not characters. Any change to the
        // list changes this number, so it has to be adjusted together with the list.
        QCOMPARE(DictationEngine::aufmassWortliste().toUtf8().size(), 423);
        QVERIFY(DictationEngine::aufmassWortliste().startsWith(QStringLiteral("Wohnzimmer, Schlafzimmer,")));
        QVERIFY(DictationEngine::aufmassWortliste().endsWith(QStringLiteral("Quadratmeter, laufende Meter")));
    }

    void erkennungsFehler()
    {
        m_fabrik->erkennung = fehlschlag(QStringLiteral("Apple-Spracherkennung für diese Sprache nicht verfügbar."));
        // The log line and the status carry the same cause with different prefixes: "STT error: "
        // in the log, "STT-Fehler: " for the user.
        QTest::ignoreMessage(QtCriticalMsg, "STT error: Apple-Spracherkennung für diese Sprache nicht verfügbar.");
        QVERIFY(diktieren(Mode::plus));
        QCOMPARE(
            m_engine->status(), QStringLiteral("STT-Fehler: Apple-Spracherkennung für diese Sprache nicht verfügbar."));
        QVERIFY(!QFile::exists(m_recorder->letzteDatei));
        QVERIFY(m_engine->history().isEmpty());
        // A failed recognition ends the dictation: nothing is kept in the history and no service
        // is asked to rewrite.
        QVERIFY(umschreiber().isEmpty());
    }

    void nurStille()
    {
        // Not empty as it arrives, but empty once trimmed. The check for an empty dictation has to
        // come after trimming, or white space would be sent for rewriting and pasted.
        m_fabrik->erkennung = QStringLiteral(" \n ");
        QTest::ignoreMessage(QtInfoMsg, "Leeres Diktat – nichts eingefügt");
        QVERIFY(diktieren(Mode::plus));
        QCOMPARE(m_engine->status(), QStringLiteral("Nichts verstanden"));
        QVERIFY(m_engine->history().isEmpty());
        QVERIFY(m_ausgabe->ausgegeben.isEmpty());
        QVERIFY(umschreiber().isEmpty());
        QVERIFY(!QFile::exists(m_recorder->letzteDatei));
    }

    void umschreiben()
    {
        m_fabrik->erkennung = QStringLiteral(" ähm hallo ");
        m_schluesselbund->setItem(QStringLiteral("velodikt-claude"), "sk-c");
        QVERIFY(diktieren(Mode::plus));
        // mid(2) skips the two entries for making the local recogniser and transcribing. What
        // follows shows that Claude is given the trimmed text: " ähm hallo " arrives as "ähm
        // hallo".
        QCOMPARE(m_fabrik->protokoll.mid(2),
            QStringList({QStringLiteral("claude(key=sk-c, model=claude-sonnet-4-6)"),
                QStringLiteral("claude.rewrite(ähm hallo | ") + rewritePrompt(Mode::plus) + QLatin1Char(')')}));
        // The history keeps both versions, the recognised text and the rewritten one, while the
        // output gets the rewritten one.
        QCOMPARE(m_engine->history()[0].raw, QStringLiteral("ähm hallo"));
        QCOMPARE(m_engine->history()[0].rewritten, QStringLiteral("Claude-Text"));
        QCOMPARE(m_ausgabe->ausgegeben, QStringList({QStringLiteral("Claude-Text")}));
        QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Velo Plus"));
    }

    void umschreibenOhneKeys()
    {
        // Claude fails and there is no OpenAI key to fall back on. The dictation must not be lost:
        // the recognised text is output and is also stored as the rewritten version.
        m_fabrik->claudeErgebnis = fehlschlag(QStringLiteral("Kein Claude API-Key hinterlegt."));
        QVERIFY(diktieren(Mode::plus));
        QCOMPARE(m_ausgabe->ausgegeben, QStringList({QStringLiteral("erkannter Text")}));
        QCOMPARE(m_engine->history()[0].rewritten, QStringLiteral("erkannter Text"));
        // The failure message stays, also after the text was output.
        QCOMPARE(m_engine->status(), QStringLiteral("Umschreiben braucht Claude oder OpenAI-Key – Rohtext."));
    }

    void zwischenablage_data()
    {
        QTest::addColumn<bool>("umschreibFehler");
        QTest::addColumn<QString>("status");
        // When the text could only be left in the clipboard, the final status says so, since the
        // user then has to paste it. If rewriting failed as well, that message wins and the
        // clipboard is not mentioned, as the next row shows.
        QTest::newRow("done") << false << QStringLiteral("Fertig: Velo Plus – Text in der Zwischenablage");
        QTest::newRow("rewrite failed") << true
                                        << QStringLiteral("Umschreiben braucht Claude oder OpenAI-Key – Rohtext.");
    }
    void zwischenablage()
    {
        QFETCH(bool, umschreibFehler);
        QFETCH(QString, status);
        if (umschreibFehler)
            m_fabrik->claudeErgebnis = fehlschlag(QStringLiteral("x"));
        m_ausgabe->weg = Ausgabeweg::zwischenablage;
        QVERIFY(diktieren(Mode::plus));
        QCOMPARE(m_engine->status(), status);
    }

    void ohneAutoPaste()
    {
        m_settings->setAutoPaste(false);
        // A mode with rewriting is used to show that switching off the output changes nothing
        // before it: the text is still rewritten and kept in lastResult().
        QVERIFY(diktieren(Mode::emoji));
        QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Emoji Mode"));
        QVERIFY(m_ausgabe->ausgegeben.isEmpty());
        QCOMPARE(m_engine->lastResult(), QStringLiteral("Claude-Text"));
    }

    void verlaufHoechstens50()
    {
        // One dictation more than the history holds. The newest comes first, so "Diktat 51" is at
        // the front, "Diktat 1" has dropped out and "Diktat 2" is the last.
        for (int i = 1; i <= 51; ++i) {
            m_fabrik->erkennung = QStringLiteral("Diktat %1").arg(i);
            QVERIFY(diktieren(Mode::normal));
        }
        const auto verlauf = m_engine->history();
        QCOMPARE(verlauf.size(), 50);
        QCOMPARE(verlauf.first().raw, QStringLiteral("Diktat 51"));
        QCOMPARE(verlauf.last().raw, QStringLiteral("Diktat 2"));
        // Entries need ids of their own, also when they are made in quick succession as in this
        // loop.
        QVERIFY(verlauf[0].id != verlauf[1].id);
    }

    void eigenerModus_data()
    {
        QTest::addColumn<QString>("anweisung");
        QTest::addColumn<QString>("aufnahmeStatus");
        QTest::addColumn<Mode>("mode");
        // An instruction of nothing but white space counts as none. The choice then becomes
        // Mode::normal as a whole, including the name shown, so "Kurz" does not appear.
        QTest::newRow("blank instruction runs as Velo")
            << QStringLiteral("  \n") << QStringLiteral("Aufnahme läuft… (Velo)") << Mode::normal;
        QTest::newRow("own instruction") << QStringLiteral(" Kurz fassen. ") << QStringLiteral("Aufnahme läuft… (Kurz)")
                                         << Mode::eigen;
    }
    void eigenerModus()
    {
        QFETCH(QString, anweisung);
        QFETCH(QString, aufnahmeStatus);
        QFETCH(Mode, mode);
        const ModusWahl wahl {Mode::eigen, anweisung, QStringLiteral("Kurz")};
        m_engine->startRecording(wahl);
        QCOMPARE(m_engine->status(), aufnahmeStatus);
        // Whether the own mode applies is settled at the start of recording. Status and mode have
        // their final values before any text exists.
        QCOMPARE(m_engine->activeMode(), mode);
        m_engine->stopAndProcess();
        QTRY_VERIFY(!m_engine->isProcessing());
        if (mode == Mode::eigen) {
            // The rewriting call is the last entry because the client is made before it is used.
            // The name "Kurz" shows in the status during recording, while the final status has the
            // general name of the mode.
            QCOMPARE(m_fabrik->protokoll.last(),
                QStringLiteral("claude.rewrite(erkannter Text | ") + eigenerPrompt(anweisung) + QLatin1Char(')'));
            QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Eigener Modus"));
        } else {
            QVERIFY(umschreiber().isEmpty());
        }
    }

    void engineWechselWaehrendAufnahme()
    {
        m_engine->startRecording(Mode::normal);
        // The engine is fixed when recording starts. If it were read again at the end, this
        // dictation would fail with the WhisperKit message that engines() expects.
        m_settings->setSttEngine(QStringLiteral("whisperkit"));
        m_engine->stopAndProcess();
        QTRY_VERIFY(!m_engine->isProcessing());
        QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Velo"));
        QCOMPARE(m_fabrik->protokoll.first(), QStringLiteral("lokal(language=de)"));
    }

    void pegelAnzeige_data()
    {
        QTest::addColumn<EinstellungsWert>("hoertZu");
        QTest::addColumn<int>("gemessen");
        // An empty value stands for a setting that was never stored, and the display is then on.
        // Two buffers are pushed, so 2 measurements are expected when it is on and 0 when it is
        // off.
        QTest::newRow("default on") << EinstellungsWert() << 2;
        QTest::newRow("off") << EinstellungsWert(false) << 0;
    }
    void pegelAnzeige()
    {
        QFETCH(EinstellungsWert, hoertZu);
        QFETCH(int, gemessen);
        m_speicher->setzen(SettingsKey::hoertZuAnzeige, hoertZu);
        m_engine->startRecording(Mode::normal);
        const AudioBufferKopie puffer {{48000, 2}, std::vector<float>(8192, 0.5f)};
        m_recorder->pushAudio(puffer);
        m_recorder->pushAudio(puffer);
        QCOMPARE(m_anzeige->gemessen.load(), gemessen);
        m_engine->verwerfen();
        // The recorder must let go of its receiver after discarding too, or later buffers would
        // still reach an engine that is no longer recording.
        QVERIFY(!m_recorder->pufferEmpfaenger());
    }

    void liveErkennung()
    {
        m_fabrik->live = true;
        m_settings->setSttEngine(QStringLiteral("live"));
        m_settings->setVocabulary(QStringLiteral("Zarge"));
        m_engine->startRecording(Mode::aufmass);
        // The live session exists as soon as the key is down, before any stop. It gets the user's
        // vocabulary and the survey words separately, not joined into one prompt as for OpenAI.
        QCOMPARE(m_fabrik->protokoll,
            QStringList({QStringLiteral("live(language=de, vocabulary=Zarge, ") + DictationEngine::aufmassWortliste()
                + QLatin1Char(')')}));
        // liveText records each switching of the text display: true at the start, and false added
        // once the dictation is over.
        QCOMPARE(m_anzeige->liveText, QList<bool>({true}));
        auto sitzung = m_fabrik->letzteLiveSitzung;

        // Buffers reach both the recogniser and the level meter, from the capture thread.
        QThread* aufnahme = QThread::create([&] {
            m_recorder->pushAudio({{44100, 1}, std::vector<float>(4096, 0.1f)});
            sitzung->onUpdate(QStringLiteral("Fenster eins"));
        });
        aufnahme->start();
        // wait() blocks this thread without running its event loop. Once it has returned the
        // capture thread is finished, so the two counters below can be read directly.
        QVERIFY(aufnahme->wait(5000));
        delete aufnahme;
        QCOMPARE(sitzung->angehaengt.load(), 4096);
        QCOMPARE(m_anzeige->gemessen.load(), 1);
        // The update was reported on the other thread while the text belongs to the engine here.
        // QTRY_COMPARE runs the event loop until it has come across, where a plain QCOMPARE could
        // be too early.
        QTRY_COMPARE(m_engine->liveText(), QStringLiteral("Fenster eins"));

        // Deliberately longer than the last update. The history must hold this final text, which
        // shows that the running text on the overlay is not taken as the result.
        sitzung->ergebnis = QStringLiteral("Fenster eins zwanzig");
        m_engine->stopAndProcess();
        QTRY_VERIFY(!m_engine->isProcessing());
        QVERIFY(sitzung->beendet);
        // The session is cancelled even after a regular end, so both flags are set. A session has
        // to accept being cancelled once it is finished.
        QVERIFY(sitzung->abgebrochen);
        QCOMPARE(m_engine->history()[0].raw, QStringLiteral("Fenster eins zwanzig"));
        QCOMPARE(m_anzeige->liveText, QList<bool>({true, false}));
        // The running text stays until the next recording.
        QCOMPARE(m_engine->liveText(), QStringLiteral("Fenster eins"));
        QVERIFY(!m_recorder->pufferEmpfaenger());
    }

    // Live recognition that fell behind left audio out: the recording is recognised.
    void liveKommtNichtNach()
    {
        m_fabrik->live = true;
        m_settings->setSttEngine(QStringLiteral("live"));
        m_fabrik->erkennung = QStringLiteral("der ganze Text");
        m_engine->startRecording(Mode::normal);
        auto sitzung = m_fabrik->letzteLiveSitzung;
        // The live session and the file recognition give different texts, so the history shows
        // which one was used.
        sitzung->ergebnis = QStringLiteral("der Anfang");
        sitzung->unvollstaendig = true;
        m_engine->stopAndProcess();
        QTRY_VERIFY(!m_engine->isProcessing());
        QCOMPARE(m_engine->history()[0].raw, QStringLiteral("der ganze Text"));
        // The session delivered a text without an error, yet the file is recognised once more
        // because the text is marked as incomplete. It must happen exactly once.
        QCOMPARE(m_fabrik->protokoll.filter(QStringLiteral("transcribe(")).size(), 1);
    }

    // The order of the rewriting services. Gemini is asked first, but only for Polish, with the
    // setting on and a key present. Claude follows, and OpenAI comes last and only with a key. The
    // first success ends the chain.
    void umschreibReihenfolge_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("geminiFuerPolnisch");
        QTest::addColumn<QString>("geminiKey"); // "schluesselbund", "datei" or empty
        QTest::addColumn<QStringList>("fehlschlaege"); // clients that fail
        QTest::addColumn<bool>("openaiKey");
        QTest::addColumn<QStringList>("reihenfolge");
        QTest::addColumn<UmschreibErgebnis>("ergebnis");
        QTest::addColumn<QStringList>("log");

        // The result when nothing could rewrite: the text unchanged, false for not rewritten, and
        // a message for the user. A successful result has no message.
        const UmschreibErgebnis roh {
            QStringLiteral("Rohtext"), false, QStringLiteral("Umschreiben braucht Claude oder OpenAI-Key – Rohtext.")};
        const QStringList keine;
        QTest::newRow("polish: Gemini first") << Mode::polnisch << true << QStringLiteral("schluesselbund") << keine
                                              << true << QStringList {QStringLiteral("gemini")}
                                              << UmschreibErgebnis {QStringLiteral("Gemini-Text"), true, std::nullopt}
                                              << QStringList {QStringLiteral("Gemini rewrite OK")};
        QTest::newRow("polish: key from the file")
            << Mode::polnisch << true << QStringLiteral("datei") << keine << false
            << QStringList {QStringLiteral("gemini")}
            << UmschreibErgebnis {QStringLiteral("Gemini-Text"), true, std::nullopt}
            << QStringList {QStringLiteral("Gemini rewrite OK")};
        // A missing Gemini key is no error. The service is passed over without a log line and the
        // user is told nothing.
        QTest::newRow("polish: no Gemini key, Claude first")
            << Mode::polnisch << true << QString() << keine << false << QStringList {QStringLiteral("claude")}
            << UmschreibErgebnis {QStringLiteral("Claude-Text"), true, std::nullopt}
            << QStringList {QStringLiteral("Claude rewrite OK")};
        QTest::newRow("polish: setting off") << Mode::polnisch << false << QStringLiteral("schluesselbund") << keine
                                             << false << QStringList {QStringLiteral("claude")}
                                             << UmschreibErgebnis {QStringLiteral("Claude-Text"), true, std::nullopt}
                                             << QStringList {QStringLiteral("Claude rewrite OK")};
        QTest::newRow("plus never asks Gemini") << Mode::plus << true << QStringLiteral("schluesselbund") << keine
                                                << false << QStringList {QStringLiteral("claude")}
                                                << UmschreibErgebnis {QStringLiteral("Claude-Text"), true, std::nullopt}
                                                << QStringList {QStringLiteral("Claude rewrite OK")};
        QTest::newRow("Gemini fails, then Claude")
            << Mode::polnisch << true << QStringLiteral("schluesselbund") << QStringList {QStringLiteral("gemini")}
            << false << QStringList {QStringLiteral("gemini"), QStringLiteral("claude")}
            << UmschreibErgebnis {QStringLiteral("Claude-Text"), true, std::nullopt}
            << QStringList {QStringLiteral("Gemini-Fehler, Fallback Claude/OpenAI: Gemini-Fehler: kaputt"),
                   QStringLiteral("Claude rewrite OK")};
        // Claude is tried although this row stores no key for it. OpenAI is different and is not
        // asked without a key, as the next row shows.
        QTest::newRow("Claude fails, OpenAI")
            << Mode::plus << true << QString() << QStringList {QStringLiteral("claude")} << true
            << QStringList {QStringLiteral("claude"), QStringLiteral("openai")}
            << UmschreibErgebnis {QStringLiteral("OpenAI-Text"), true, std::nullopt}
            << QStringList {
                   QStringLiteral("Claude nicht verfügbar, Fallback OpenAI"), QStringLiteral("OpenAI rewrite OK")};
        QTest::newRow("Claude fails, no OpenAI key")
            << Mode::plus << true << QString() << QStringList {QStringLiteral("claude")} << false
            << QStringList {QStringLiteral("claude")} << roh
            << QStringList {QStringLiteral("Claude nicht verfügbar, Fallback OpenAI")};
        // With three failures the user sees the last one, from OpenAI, and the earlier ones appear
        // only in the log. The text itself comes back unchanged.
        QTest::newRow("all fail")
            << Mode::polnisch << true << QStringLiteral("schluesselbund")
            << QStringList {QStringLiteral("gemini"), QStringLiteral("claude"), QStringLiteral("openai")} << true
            << QStringList {QStringLiteral("gemini"), QStringLiteral("claude"), QStringLiteral("openai")}
            << UmschreibErgebnis {QStringLiteral("Rohtext"), false,
                   QStringLiteral("Rewrite-Fehler: OpenAI-Fehler: kaputt – Rohtext.")}
            << QStringList {QStringLiteral("Gemini-Fehler, Fallback Claude/OpenAI: Gemini-Fehler: kaputt"),
                   QStringLiteral("Claude nicht verfügbar, Fallback OpenAI"),
                   QStringLiteral("Rewrite error: OpenAI-Fehler: kaputt")};
    }
    void umschreibReihenfolge()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, geminiFuerPolnisch);
        QFETCH(QString, geminiKey);
        QFETCH(QStringList, fehlschlaege);
        QFETCH(bool, openaiKey);
        QFETCH(QStringList, reihenfolge);
        QFETCH(UmschreibErgebnis, ergebnis);
        QFETCH(QStringList, log);

        m_settings->setGeminiFuerPolnisch(geminiFuerPolnisch);
        if (geminiKey == QStringLiteral("schluesselbund"))
            m_schluesselbund->setItem(QStringLiteral("velodikt-gemini"), "g-key");
        if (geminiKey == QStringLiteral("datei")) {
            QDir().mkpath(m_home.path() + QStringLiteral("/.config/gemini"));
            QFile datei(m_home.path() + QStringLiteral("/.config/gemini/api_key"));
            QVERIFY(datei.open(QIODevice::WriteOnly));
            // The line break is what an editor would leave at the end of the file. It has to be
            // removed from the key, because the check below expects "key=g-key". The file is
            // closed and written out when datei goes out of scope, before the chain reads it.
            datei.write("g-key\n");
        }
        if (openaiKey)
            m_schluesselbund->setItem(QStringLiteral("velodikt-openai"), "o-key");
        const auto kaputt = [](const char* dienst) {
            return fehlschlag(QString::fromLatin1(dienst) + QStringLiteral("-Fehler: kaputt"));
        };
        if (fehlschlaege.contains(QStringLiteral("gemini")))
            m_fabrik->geminiErgebnis = kaputt("Gemini");
        if (fehlschlaege.contains(QStringLiteral("claude")))
            m_fabrik->claudeErgebnis = kaputt("Claude");
        if (fehlschlaege.contains(QStringLiteral("openai")))
            m_fabrik->openaiErgebnis = kaputt("OpenAI");
        // Failures of Gemini and the final rewriting error are logged as critical. A failing
        // Claude is logged as information, since OpenAI may still follow. Type and text must both
        // match for the message to count.
        for (const QString& zeile : log)
            QTest::ignoreMessage(
                zeile.startsWith(QStringLiteral("Gemini-Fehler")) || zeile.startsWith(QStringLiteral("Rewrite error"))
                    ? QtCriticalMsg
                    : QtInfoMsg,
                qPrintable(zeile));

        // Calls the chain directly, without the engine or a recording. QCoro::waitFor runs the
        // event loop until the task is done and hands back its result.
        const UmschreibErgebnis e
            = QCoro::waitFor(m_welt->umschreibKette->umschreiben(QStringLiteral("Rohtext"), mode, QStringLiteral("P")));
        QCOMPARE(umschreiber(), reihenfolge);
        QCOMPARE(e, ergebnis);
        // Every service tried must get the original text and prompt, not something left over from
        // the one before. Cutting after the first bracket turns "claude.rewrite(Rohtext | P)" into
        // "Rohtext | P)".
        for (const QString& eintrag : m_fabrik->protokoll)
            if (eintrag.contains(QStringLiteral(".rewrite(")))
                QCOMPARE(eintrag.section(QLatin1Char('('), 1), QStringLiteral("Rohtext | P)"));
        // The key is the same whether it came from the keyring or from the file, so one comparison
        // covers both sources.
        if (reihenfolge.contains(QStringLiteral("gemini")))
            QVERIFY(m_fabrik->protokoll.contains(QStringLiteral("gemini(key=g-key, model=gemini-3.8-flash)")));
        if (reihenfolge.contains(QStringLiteral("openai")))
            QVERIFY(m_fabrik->protokoll.contains(QStringLiteral("openai(key=o-key, model=gpt-4o-mini)")));
    }

    void claudeMitKeyUndModell()
    {
        m_settings->setClaudeModel(QStringLiteral("claude-opus-4-7"));
        QCoro::waitFor(m_welt->umschreibKette->umschreiben(QStringLiteral("t"), Mode::plus, QString()));
        // No Claude key is stored here, and the fake writes "-" in its place. The client is made
        // all the same, with the model from the settings.
        QCOMPARE(m_fabrik->protokoll.first(), QStringLiteral("claude(key=-, model=claude-opus-4-7)"));
        // The empty prompt is passed on unchanged.
        QCOMPARE(m_fabrik->protokoll.last(), QStringLiteral("claude.rewrite(t | )"));
    }

    // A language without a live model chosen mid-recording: the running session still
    // delivers its text, and the live text is taken off the overlay at the end.
    void liveVerfuegbarkeitGiltAbStart()
    {
        m_fabrik->live = true;
        m_settings->setSttEngine(QStringLiteral("live"));
        m_engine->startRecording(Mode::normal);
        auto sitzung = m_fabrik->letzteLiveSitzung;
        sitzung->ergebnis = QStringLiteral("Fenster eins");
        // Both changes come after the session was made. Asking again at the end whether live
        // recognition is available would give no, and the text of the running session would be
        // lost.
        m_fabrik->live = false;
        m_settings->setLanguage(QStringLiteral("en"));
        m_engine->stopAndProcess();
        QTRY_VERIFY(!m_engine->isProcessing());
        QVERIFY(sitzung->beendet);
        QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Velo"));
        QCOMPARE(m_ausgabe->ausgegeben, QStringList {QStringLiteral("Fenster eins")});
        QCOMPARE(m_anzeige->liveText, QList<bool>({true, false}));
    }

    // While the user speaks, the connections the requests will take are opened: to the
    // transcription service and the rewrite's first service, only where a key allows.
    void verbindungenVorab_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("schluessel"); // services with a key
        QTest::addColumn<QStringList>("vorab");
        const QString openai = QStringLiteral("https://api.openai.com");
        const QString claude = QStringLiteral("https://api.anthropic.com");
        const QString gemini = QStringLiteral("https://generativelanguage.googleapis.com");
        QTest::newRow("OpenAI, word for word")
            << "openai" << int(Mode::normal) << QStringList {"openai"} << QStringList {openai};
        QTest::newRow("OpenAI without a key") << "openai" << int(Mode::plus) << QStringList {} << QStringList {};
        // Keys alone open nothing. Recognition runs on this computer and normal mode does not
        // rewrite, so no request will follow.
        QTest::newRow("on this computer, word for word")
            << "lokal" << int(Mode::normal) << QStringList {"openai", "claude"} << QStringList {};
        QTest::newRow("on this computer, rewritten by Claude")
            << "lokal" << int(Mode::plus) << QStringList {"claude"} << QStringList {claude};
        // Recognition and rewriting both go to the same address, and it is opened once, not twice.
        QTest::newRow("OpenAI, rewritten by OpenAI")
            << "openai" << int(Mode::aufmass) << QStringList {"openai"} << QStringList {openai};
        // Only the first rewriting service is prepared. Claude has a key as well but would be
        // asked only if Gemini failed, so its connection is not opened.
        QTest::newRow("Polish by Gemini") << "openai" << int(Mode::polnisch)
                                          << QStringList {"openai", "gemini", "claude"} << QStringList {openai, gemini};
    }
    void verbindungenVorab()
    {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        QFETCH(QStringList, schluessel);
        QFETCH(QStringList, vorab);
        m_welt->settings->setSttEngine(engine);
        // Only the flags in the settings are set and the keyring stays empty. The choice of
        // connections therefore rests on the flags, without a key having to be read when the key
        // goes down.
        m_welt->settings->setHasOpenAIKey(schluessel.contains(QStringLiteral("openai")));
        m_welt->settings->setHasClaudeKey(schluessel.contains(QStringLiteral("claude")));
        m_welt->settings->setHasGeminiKey(schluessel.contains(QStringLiteral("gemini")));
        m_welt->engine->startRecording(Mode(mode));
        QVERIFY(m_welt->engine->isRecording());
        // Compared right after the start, without waiting, and in order: the transcription service
        // comes before the rewriting service.
        QCOMPARE(m_welt->fabrik->vorgewaermt, vorab);
        m_welt->engine->verwerfen();
    }

    void liveOhneOverlay()
    {
        m_fabrik->live = true;
        m_settings->setSttEngine(QStringLiteral("live"));
        m_settings->setLiveOverlay(false);
        QVERIFY(diktieren(Mode::normal));
        // The text display is not switched on at all, yet it is switched off at the end. A single
        // false is therefore expected where other live dictations leave true, then false.
        QCOMPARE(m_anzeige->liveText, QList<bool>({false}));
    }
};

QTEST_GUILESS_MAIN(TestDictationEngine)
#include "tst_dictationengine.moc"
