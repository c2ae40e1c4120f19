// velodikt rewrite / transcribe as a script would call them: the real binary, real HTTP to
// local servers that speak the services' protocols, keys in the real keyring
// (run under scripts/start-test-services).
#include "TestHttpServer.h"
#include "TestSchluesselbund.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Runs the velodikt binary as a child process and judges it by its stdout, stderr and exit code,
// while an HTTP server inside the test process plays the services and records their requests.
// Before each test or data row, init() sets up a new home directory and server, writes settings
// that point three endpoints at that server, and clears three keyring entries. A test then stores
// a key, queues an answer or prepares a file, all before it calls velodikt(), and reads the
// recorded requests afterwards. The keyring lies outside the temporary home, so its entries are
// also cleared at the end.
class TestKommandozeile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Replaced in init(), so the recorded requests begin at zero for each test and index 0 is the
    // first request of that test's own run.
    std::unique_ptr<TestHttpServer> m_server;

    // Outcome of one run. The two streams are kept apart because the tests expect recognised or
    // rewritten text on stdout and messages on stderr, as a script with a pipe needs it.
    struct Lauf {
        int status = -1;
        QString aus;
        QString err;
    };

    // Feeds eingabe to the child's stdin and collects its result, killing it if it takes longer
    // than 20 seconds. Home and configuration come from m_home, while the rest of the environment
    // is inherited, including the session bus through which secret-tool reaches the keyring too.
    Lauf velodikt(const QStringList& argumente, const QByteArray& eingabe = {})
    {
        QProcess prozess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path() + QStringLiteral("/config"));
        // The commands have to work without an X display.
        env.remove(QStringLiteral("DISPLAY"));
        prozess.setProcessEnvironment(env);
        // waitForFinished() would block this thread without running its event loop, and a child
        // waiting for an HTTP answer would wait in vain. The spy's wait() keeps the loop going.
        // The spy is connected before the start so that the end of a very short run is counted as
        // well.
        QSignalSpy fertig(&prozess, &QProcess::finished);
        prozess.start(QStringLiteral(VELODIKT_BINARY), argumente);
        prozess.write(eingabe);
        // Gives the child an end of input. Without it, a command that reads stdin to the end would
        // hang until the timeout.
        prozess.closeWriteChannel();
        // The local server answers from this event loop while the child runs.
        if (!fertig.wait(20000))
            prozess.kill();
        return {prozess.exitCode(), QString::fromUtf8(prozess.readAllStandardOutput()),
            QString::fromUtf8(prozess.readAllStandardError())};
    }

    // Writes the whole settings file anew, so values from an earlier call are gone and not merged.
    // The directory has to match the XDG_CONFIG_HOME that velodikt() sets.
    void einstellungen(const QJsonObject& werte)
    {
        QDir().mkpath(m_home->path() + QStringLiteral("/config/velodikt"));
        QFile datei(m_home->path() + QStringLiteral("/config/velodikt/defaults.json"));
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write(QJsonDocument(werte).toJson());
    }

    // Stores wert in the keyring under the service name, or deletes the entry if wert is null.
    // Null is not the same as empty: QByteArray() deletes, while "" would store an empty secret.
    // The tool's exit code is not checked, so clearing an entry that does not exist passes.
    static void schluessel(const QString& service, const QByteArray& wert)
    {
        QProcess tool;
        if (wert.isNull())
            tool.start(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("service"), service});
        else
            tool.start(QStringLiteral("secret-tool"),
                {QStringLiteral("store"), QStringLiteral("--label=Test"), QStringLiteral("service"), service});
        QVERIFY(tool.waitForStarted());
        // secret-tool store reads the secret from stdin until it ends, which keeps it out of the
        // argument list. When clearing, wert is null and nothing is written.
        tool.write(wert);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
    }

    // Makes a 0.3 second tone at 48 kHz, stereo, 32-bit float. A tone is enough where the test
    // server supplies the recognised text. A second call in the same test overwrites the file.
    QString wav()
    {
        const QString pfad = m_home->filePath(QStringLiteral("diktat.wav"));
        QProcess::execute(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
                QStringLiteral("32"), pfad, QStringLiteral("synth"), QStringLiteral("0.3"), QStringLiteral("sine"),
                QStringLiteral("440")});
        return pfad;
    }

    // Gives an empty array if the file cannot be opened, so a caller has to check the size before
    // it compares two results.
    static QByteArray inhalt(const QString& pfad)
    {
        QFile f(pfad);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // If this check fails, QtTest runs no test function, nor the init() that deletes keyring
    // entries ahead of each one.
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES"),
            "run under scripts/start-test-services, which starts a private keyring");
    }

    // QtTest calls this before each test function and each data row. The order matters: the
    // settings go into the new home and contain the address of the new server. Assigning m_home
    // also deletes the previous directory with all its files.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<TestHttpServer>();
        const QString basis = m_server->basis().toString();
        einstellungen({{QStringLiteral("openaiEndpoint"), basis}, {QStringLiteral("anthropicEndpoint"), basis},
            {QStringLiteral("geminiEndpoint"), basis}});
        // The null value makes schluessel() delete the entry. The tests that expect no key to be
        // found depend on this.
        for (const char* s : {"velodikt-openai", "velodikt-claude", "velodikt-gemini"})
            schluessel(QString::fromLatin1(s), QByteArray());
    }

    // A script in the test home stands in for the Claude command line tool. PATH is not altered,
    // so the script is reached through the child's HOME. No key is stored, and the server must see
    // no request.
    void umschreibenUeberClaudeCli()
    {
        QDir().mkpath(m_home->path() + QStringLiteral("/.local/bin"));
        QFile cli(m_home->path() + QStringLiteral("/.local/bin/claude"));
        QVERIFY(cli.open(QIODevice::WriteOnly));
        // The script reads its input to the end before it answers. If it exited earlier, the
        // program could still be writing and hit a broken pipe.
        cli.write("#!/bin/bash\ncat > /dev/null\necho 'Das ist ein Test.'\n");
        cli.setPermissions(cli.permissions() | QFileDevice::ExeOwner);
        // Closing flushes the script to disk, and Linux refuses to execute a file that is still
        // open for writing.
        cli.close();

        const Lauf lauf = velodikt({QStringLiteral("rewrite"), QStringLiteral("--mode"), QStringLiteral("plus")},
            "ähm also das ist ein test\n");
        QCOMPARE(lauf.aus, QStringLiteral("Das ist ein Test.\n"));
        QCOMPARE(lauf.status, 0);
        QCOMPARE(m_server->anfragen().size(), 0);
    }

    // With neither the tool nor a key, the raw text still comes out on stdout, so a pipe loses
    // nothing. Exit code 3 lets a script tell this from a successful rewrite, which ends with 0.
    void umschreibenOhneSchluessel()
    {
        const Lauf lauf
            = velodikt({QStringLiteral("rewrite"), QStringLiteral("--mode"), QStringLiteral("plus")}, "roh\n");
        QCOMPARE(lauf.aus, QStringLiteral("roh\n"));
        QVERIFY2(lauf.err.contains(QStringLiteral("Umschreiben braucht Claude oder OpenAI-Key – Rohtext.")),
            qPrintable(lauf.err));
        QCOMPARE(lauf.status, 3);
    }

    // The keyring is empty here, so the key can only come from the file. That file lies under
    // .config in HOME, not in the directory XDG_CONFIG_HOME names. It ends with a newline, which
    // must not reach the header: "AIza-datei\n" is sent as "AIza-datei".
    void umschreibenPolnischUeberGemini()
    {
        QDir().mkpath(m_home->path() + QStringLiteral("/.config/gemini"));
        QFile key(m_home->path() + QStringLiteral("/.config/gemini/api_key"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("AIza-datei\n");
        key.close();
        // Queued before the run, because the request arrives while velodikt() is still waiting for
        // the child.
        m_server->antworte(200, R"({"candidates":[{"content":{"parts":[{"text":"Dzień dobry"}]}}]})");

        const Lauf lauf
            = velodikt({QStringLiteral("rewrite"), QStringLiteral("--mode"), QStringLiteral("polnisch")}, "Guten Tag");
        QCOMPARE(lauf.aus, QStringLiteral("Dzień dobry\n"));
        QCOMPARE(lauf.status, 0);
        QCOMPARE(m_server->anfragen().size(), 1);
        QCOMPARE(m_server->anfragen()[0].headerWert("x-goog-api-key"), QByteArray("AIza-datei"));
        // The key must not turn up in the messages, which may end up in a script's log.
        QVERIFY(!lauf.err.contains(QStringLiteral("AIza-datei")));
    }

    // The new home holds no claude script, so the rewrite goes to OpenAI with the key from the
    // keyring.
    void umschreibenUeberOpenAI()
    {
        schluessel(QStringLiteral("velodikt-openai"), "sk-schluesselbund");
        m_server->antworte(200, R"({"choices":[{"message":{"content":"Sauber."}}]})");
        const Lauf lauf
            = velodikt({QStringLiteral("rewrite"), QStringLiteral("--mode"), QStringLiteral("emoji")}, "sauber");
        QCOMPARE(lauf.aus, QStringLiteral("Sauber.\n"));
        QCOMPARE(lauf.status, 0);
        QCOMPARE(m_server->anfragen()[0].pfad, QByteArray("/v1/chat/completions"));
        QCOMPARE(m_server->anfragen()[0].headerWert("authorization"), QByteArray("Bearer sk-schluesselbund"));
    }

    // Follows one recording through the upload: the request's fields, the converted audio, the
    // trimmed answer on stdout, and the user's file and settings afterwards.
    void erkennenUeberOpenAI()
    {
        schluessel(QStringLiteral("velodikt-openai"), "sk-schluesselbund");
        m_server->antworte(200, R"({"text":" Fenster eins zwanzig mal eins vierzig "})");
        const QString datei = wav();
        const QByteArray vorher = inhalt(datei);
        // 0.3 s × 48000 × 2 channels × 4 bytes are 115200 bytes of samples. If sox made no file,
        // inhalt() would give an empty array and the test stops here, before the later comparison
        // could match empty with empty.
        QVERIFY(vorher.size() > 100'000);
        const Lauf lauf = velodikt({QStringLiteral("transcribe"), datei, QStringLiteral("--engine"),
            QStringLiteral("openai"), QStringLiteral("--language"), QStringLiteral("en")});
        QCOMPARE(lauf.aus, QStringLiteral("Fenster eins zwanzig mal eins vierzig\n"));
        QCOMPARE(lauf.status, 0);
        QVERIFY(lauf.err.contains(QStringLiteral("Transkribiere…")));
        QVERIFY(lauf.err.contains(QStringLiteral("Fertig: Velo")));
        QVERIFY(QFile::exists(datei));

        const auto& a = m_server->anfragen()[0];
        QCOMPARE(a.pfad, QByteArray("/v1/audio/transcriptions"));
        // In a multipart form, an empty line separates the field's header from its value.
        QVERIFY(a.body.contains("name=\"language\"\r\n\r\nen\r\n"));
        // Uploaded as 16 kHz mono 16-bit: 0.3 s are 9600 bytes after the 44 of the header,
        // a twelfth of the 48 kHz stereo float recording, which stays as it was.
        const qsizetype anfang = a.body.indexOf("Content-Type: audio/wav\r\n\r\n") + 27;
        // The 27 added above is the length of the search text, so anfang is the first audio byte.
        // The end is searched from the back, where the last "\r\n--" starts the closing boundary;
        // the same bytes within the audio do no harm.
        const QByteArray hochgeladen = a.body.mid(anfang, a.body.lastIndexOf("\r\n--") - anfang);
        QCOMPARE(hochgeladen.left(4), QByteArray("RIFF"));
        // Channels, sample rate and bits per sample sit at offsets 22, 24 and 34, little-endian,
        // provided the fmt chunk comes first in the file.
        QCOMPARE(qFromLittleEndian<quint16>(hochgeladen.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(hochgeladen.constData() + 24), 16000u);
        QCOMPARE(qFromLittleEndian<quint16>(hochgeladen.constData() + 34), quint16(16));
        // 0.3 s × 16000 × 2 bytes are 9600. The 64 bytes of tolerance allow for 32 samples more or
        // less from resampling.
        QVERIFY2(std::abs(hochgeladen.size() - (44 + 9600)) <= 64, qPrintable(QString::number(hochgeladen.size())));
        QCOMPARE(inhalt(datei), vorher);
        // The user's settings were not changed by --engine or --language.
        QFile einstellungen(m_home->path() + QStringLiteral("/config/velodikt/defaults.json"));
        QVERIFY(einstellungen.open(QIODevice::ReadOnly));
        // init() wrote only the three endpoints, so this name could only have been added by the
        // run.
        QVERIFY(!einstellungen.readAll().contains("sttEngine"));
    }

    // The key is in the keyring, but the keyring is locked: the user hears that, not that a
    // key is missing, nothing is sent, and the key is still there once unlocked.
    void erkennenMitGesperrtemSchluesselbund()
    {
        schluessel(QStringLiteral("velodikt-openai"), "sk-schluesselbund");
        // Locked only after the key is stored, since storing needs an open keyring.
        QVERIFY(TestSchluesselbund::sperren());
        const Lauf lauf
            = velodikt({QStringLiteral("transcribe"), wav(), QStringLiteral("--engine"), QStringLiteral("openai")});
        // Unlocked before the results are checked: a failed check leaves the test at once, and the
        // following tests would then find the keyring locked.
        QVERIFY(TestSchluesselbund::entsperren());
        QCOMPARE(lauf.status, 2);
        QVERIFY2(lauf.err.contains(
                     QStringLiteral("Der Schlüsselbund ist gesperrt – bitte entsperren und noch einmal diktieren.")),
            qPrintable(lauf.err));
        QVERIFY(!lauf.err.contains(QStringLiteral("Kein OpenAI-Key")));
        QVERIFY(m_server->anfragen().isEmpty());

        m_server->antworte(200, "{\"text\":\"wieder offen\"}");
        const Lauf danach
            = velodikt({QStringLiteral("transcribe"), wav(), QStringLiteral("--engine"), QStringLiteral("openai")});
        QCOMPARE(danach.aus, QStringLiteral("wieder offen\n"));
        // value(0) gives an empty request if none arrived, so the comparison fails instead of
        // indexing past the end of the list.
        QCOMPARE(m_server->anfragen().value(0).headerWert("Authorization"), QByteArray("Bearer sk-schluesselbund"));
    }

    // The address points at a server of the user's own (here the local test server) and no
    // OpenAI key is stored: the recording is sent without signing in.
    void erkennenUeberEigenenDienstOhneSchluessel()
    {
        m_server->antworte(200, R"({"text":"Aufmaß Küche"})");
        const Lauf lauf
            = velodikt({QStringLiteral("transcribe"), wav(), QStringLiteral("--engine"), QStringLiteral("openai")});
        QCOMPARE(lauf.aus, QStringLiteral("Aufmaß Küche\n"));
        QCOMPARE(lauf.status, 0);
        QCOMPARE(m_server->anfragen().size(), 1);
        QVERIFY(!m_server->anfragen()[0].headerNamen().contains(QStringLiteral("authorization")));
    }

    // A null antwort means that no answer is queued for the row. The exit codes tell the cases
    // apart: 4 for a recording without words, 2 for a failed recognition, 64 for a bad argument.
    void erkennenErgebnisse_data()
    {
        QTest::addColumn<QStringList>("argumente");
        QTest::addColumn<QByteArray>("antwort");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("nothing understood")
            << QStringList {QStringLiteral("--engine"), QStringLiteral("openai")} << QByteArray(R"({"text":"  "})") << 4
            << QStringLiteral("Nichts verstanden");
        QTest::newRow("service error") << QStringList {QStringLiteral("--engine"), QStringLiteral("openai")}
                                       << QByteArray(R"({"error":"kaputt"})") << 2
                                       << QStringLiteral("STT-Fehler: OpenAI-Fehler: {\"error\":\"kaputt\"}");
        QTest::newRow("engine of the phone")
            << QStringList {QStringLiteral("--engine"), QStringLiteral("parakeet")} << QByteArray() << 2
            << QStringLiteral("Parakeet gibt es auf diesem Computer nicht");
        // Mode names are case-sensitive: "plus" is accepted in the rewrite test, "Plus" is not.
        QTest::newRow("unknown mode") << QStringList {QStringLiteral("--mode"), QStringLiteral("Plus")} << QByteArray()
                                      << 64 << QStringLiteral("unbekannter Modus „Plus“");
    }
    void erkennenErgebnisse()
    {
        QFETCH(QStringList, argumente);
        QFETCH(QByteArray, antwort);
        QFETCH(int, status);
        QFETCH(QString, meldung);
        schluessel(QStringLiteral("velodikt-openai"), "sk-schluesselbund");
        // Only the row whose answer contains "error" is sent with status 401; the other queued
        // answer goes out with 200.
        if (!antwort.isNull())
            m_server->antworte(antwort.contains("error") ? 401 : 200, antwort);
        const Lauf lauf = velodikt(QStringList {QStringLiteral("transcribe"), wav()} + argumente);
        QVERIFY2(lauf.err.contains(meldung), qPrintable(lauf.err));
        // In all these rows stdout stays empty, so a script cannot take a message for recognised
        // text.
        QCOMPARE(lauf.aus, QString());
        QCOMPARE(lauf.status, status);
    }

    // The expected folder is worked out in the test's environment, but the child runs with a
    // different HOME. The two paths can agree only if XDG_DATA_HOME is set, because it is
    // inherited and takes precedence over HOME.
    void erkennenAufDemGeraet_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("sprache");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("file engine") << QStringLiteral("apple") << QStringLiteral("en") << 0
                                     << QStringLiteral("ten of clubs\n") << QStringLiteral("Fertig: Velo");
        // Same recording and same text as the file engine, but recognised by way of the live
        // engine, which shows in its own progress message.
        QTest::newRow("live engine") << QStringLiteral("live") << QStringLiteral("en") << 0
                                     << QStringLiteral("ten of clubs\n") << QStringLiteral("Finalisiere…");
        // Says what is missing on this computer, and where it goes.
        const QString ordner = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/velodikt/models/de-DE");
        QTest::newRow("no German model")
            << QStringLiteral("apple") << QStringLiteral("de") << 2 << QString()
            << QStringLiteral(
                   "STT-Fehler: Kein Sprachmodell für diese Sprache auf diesem Computer – bitte eines in den "
                   "Ordner ")
                + ordner + QStringLiteral(" legen oder eine andere Engine wählen.");
        QTest::newRow("no German live model")
            << QStringLiteral("live") << QStringLiteral("de") << 2 << QString()
            << QStringLiteral(
                   "Velo Live braucht ein Sprachmodell für diese Sprache auf diesem Computer – bitte eines in "
                   "den Ordner ")
                + ordner + QStringLiteral(" legen oder die Engine in den Einstellungen umstellen.");
    }
    void erkennenAufDemGeraet()
    {
        QFETCH(QString, engine);
        QFETCH(QString, sprache);
        QFETCH(int, status);
        QFETCH(QString, ausgabe);
        QFETCH(QString, meldung);
        // As the microphone records: 48 kHz, stereo, float.
        const QString datei = m_home->filePath(QStringLiteral("karte.wav"));
        // The exit code is checked so that a missing sox or sample recording fails here and does
        // not look like a recognition error.
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                     {QStringLiteral("/usr/share/pocketsphinx/test/data/cards/001.wav"), QStringLiteral("-r"),
                         QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-e"),
                         QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"), datei}),
            0);
        const Lauf lauf = velodikt({QStringLiteral("transcribe"), datei, QStringLiteral("--engine"), engine,
            QStringLiteral("--language"), sprache});
        QVERIFY2(lauf.err.contains(meldung), qPrintable(lauf.err));
        QCOMPARE(lauf.aus, ausgabe);
        QCOMPARE(lauf.status, status);
        QVERIFY(QFile::exists(datei));
    }

    // Files that are no recording end with a message and exit code 2; what is left of a
    // recording is recognised. Never a crash, never the whole of a huge file copied.
    void schlechteDateien_data()
    {
        // The art column selects how schlechteDateien() builds the file; it is a fixed word in the
        // code there, so a new kind needs a branch as well as a row.
        QTest::addColumn<QString>("art");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("missing") << QStringLiteral("fehlt") << 2 << QStringLiteral("nicht gefunden");
        QTest::newRow("empty") << QStringLiteral("leer") << 2 << QStringLiteral("ließ sich nicht lesen");
        QTest::newRow("not a WAV") << QStringLiteral("text") << 2 << QStringLiteral("ließ sich nicht lesen");
        QTest::newRow("header only") << QStringLiteral("kopf") << 2 << QStringLiteral("ließ sich nicht lesen");
        QTest::newRow("cut off") << QStringLiteral("abgeschnitten") << 0 << QStringLiteral("Fertig: Velo");
        QTest::newRow("2 GB of nothing") << QStringLiteral("sparse") << 2 << QStringLiteral("ließ sich nicht lesen");
        QTest::newRow("2 GB behind a recording")
            << QStringLiteral("sparse-nach-wav") << 0 << QStringLiteral("Fertig: Velo");
        QTest::newRow("directory") << QStringLiteral("ordner") << 2 << QStringLiteral("nicht gefunden");
    }
    // Builds one damaged file per row out of a real recording and runs the file engine on it in
    // English, the language of the sample.
    void schlechteDateien()
    {
        QFETCH(QString, art);
        QFETCH(int, status);
        QFETCH(QString, meldung);
        const QString datei = m_home->filePath(QStringLiteral("schlecht.wav"));
        // The path may hold a file or a directory. Each call handles one of them and leaves the
        // other alone.
        QFile::remove(datei);
        QDir(datei).removeRecursively();
        // A real recording of speech, as the microphone records it.
        const QString karte = m_home->filePath(QStringLiteral("karte-schlecht.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                     {QStringLiteral("/usr/share/pocketsphinx/test/data/cards/001.wav"), QStringLiteral("-r"),
                         QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-e"),
                         QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"), karte}),
            0);
        QFile quelle(karte);
        QVERIFY(quelle.open(QIODevice::ReadOnly));
        const QByteArray aufnahme = quelle.readAll();
        QFile f(datei);
        if (art == QStringLiteral("ordner")) {
            QVERIFY(QDir().mkpath(datei));
        } else if (art != QStringLiteral("fehlt")) {
            QVERIFY(f.open(QIODevice::WriteOnly));
            // "leer" and "sparse" match no branch and stay at zero bytes for now. The 30 bytes of
            // "kopf" end inside the fmt chunk, before any samples. "abgeschnitten" keeps three
            // quarters plus 3 bytes, for example 60003 of 80000, so the cut need not fall between
            // two 8-byte stereo frames.
            if (art == QStringLiteral("text"))
                f.write("Aufmaß Küche: Fenster 1,20 × 1,40\n");
            else if (art == QStringLiteral("kopf"))
                f.write(aufnahme.left(30));
            else if (art == QStringLiteral("abgeschnitten"))
                f.write(aufnahme.left(aufnahme.size() * 3 / 4 + 3));
            else if (art == QStringLiteral("sparse-nach-wav"))
                f.write(aufnahme);
            // Extends the file to 2147483648 bytes that read as zeros, without writing them out.
            // That is one more than a signed 32-bit number holds, hence the qint64 before the
            // shift. For "sparse-nach-wav" the recording stays in front.
            if (art.startsWith(QStringLiteral("sparse")))
                QVERIFY(f.resize(qint64(2) << 30));
            f.close();
        }
        const Lauf lauf = velodikt({QStringLiteral("transcribe"), datei, QStringLiteral("--engine"),
            QStringLiteral("apple"), QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--mode"),
            QStringLiteral("normal")});
        QVERIFY2(lauf.err.contains(meldung), qPrintable(lauf.err));
        QCOMPARE(lauf.status, status);
        // Only the beginning is required, because a cut-off recording may have lost its last word.
        if (status == 0)
            QVERIFY2(lauf.aus.contains(QStringLiteral("ten of")), qPrintable(lauf.aus));
        // Frees the large files straight away. If a check above fails, this is not reached and the
        // file goes with m_home.
        QFile::remove(datei);
        QDir(datei).removeRecursively();
    }

    // init() clears only ahead of a test, so without this a key stored by the last test would stay
    // in the keyring.
    void cleanupTestCase()
    {
        for (const char* s : {"velodikt-openai", "velodikt-claude", "velodikt-gemini"})
            schluessel(QString::fromLatin1(s), QByteArray());
    }
};

// Creates a QCoreApplication, which supplies the event loop for the server and the spy without
// needing a display.
QTEST_GUILESS_MAIN(TestKommandozeile)
#include "tst_kommandozeile.moc"
