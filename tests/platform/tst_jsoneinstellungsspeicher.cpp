// The defaults store on a real file system, with the kernel's file notifications.
#include "platform/linux/JsonEinstellungsSpeicher.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Exercises a settings store that keeps its values in one JSON file, through restarts, edits by
// other programs, broken files and failed writes. init() hands every test function and data row a
// fresh temporary folder, and schreibeVonAussen() plays the other program. The tests compare what
// the store answers, what aufPlatte() parses from the file on its own, and how many changed
// signals a spy counted. Outside edits reach the store through the event loop, so tests wait for
// them with spy.wait() or QTRY macros. A check that follows setzen() without such a wait shows
// what the call did by itself.
Q_DECLARE_METATYPE(EinstellungsWert)

namespace {

// The log lines of this process while it lives.
class LogMitschrift {
public:
    // The lines and the previous handler are static, so only one instance may live at a time: a
    // second one would save mitschreiben as its own predecessor, and the handler would then call
    // itself without end.
    LogMitschrift()
    {
        s_zeilen.clear();
        s_vorher = qInstallMessageHandler(&LogMitschrift::mitschreiben);
    }
    ~LogMitschrift() { qInstallMessageHandler(s_vorher); }
    bool hat(const QString& teil) const
    {
        return std::any_of(s_zeilen.cbegin(), s_zeilen.cend(), [&](const QString& z) { return z.contains(teil); });
    }

private:
    // Static because Qt takes a plain function pointer as handler. Passing the line on to the
    // previous handler keeps QTest::ignoreMessage working while a LogMitschrift is alive, which
    // schreibenWaehrendEinEditorSpeichert relies on.
    static void mitschreiben(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
    {
        s_zeilen << text;
        s_vorher(typ, kontext, text);
    }
    static inline QStringList s_zeilen;
    static inline QtMessageHandler s_vorher = nullptr;
};

} // namespace

class TestJsonEinstellungsSpeicher : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_ordner;
    // Lies in a subfolder that init() does not create. A test that writes from outside before the
    // store has written anything must make the folder itself.
    QString m_pfad;

    // The two ways look different to a file watcher. The atomic one writes a temporary file and
    // renames it over m_pfad, so a watch on the old file no longer sees the new one. The other
    // truncates the same file and fills it, so a reader can meet it empty or half written. A
    // failing QVERIFY in here leaves only this helper, not the calling test.
    void schreibeVonAussen(const QByteArray& inhalt, bool atomar = true)
    {
        if (atomar) {
            QSaveFile datei(m_pfad);
            QVERIFY(datei.open(QIODevice::WriteOnly));
            datei.write(inhalt);
            QVERIFY(datei.commit());
        } else {
            QFile datei(m_pfad);
            QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
            datei.write(inhalt);
        }
    }

    // Bypasses the store, so it shows what really reached the file. A missing file, invalid JSON
    // and an array at the top level all give an empty object, the same as "{}".
    QJsonObject aufPlatte()
    {
        QFile datei(m_pfad);
        if (!datei.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(datei.readAll()).object();
    }

    // Gives bare file names without the folder, and an empty list when the folder does not exist.
    QStringList beiseitegelegt()
    {
        return QDir(m_ordner->path() + QStringLiteral("/velodikt"))
            .entryList({QStringLiteral("defaults.json.broken-*")}, QDir::Files);
    }

private Q_SLOTS:
    void init()
    {
        m_ordner = std::make_unique<QTemporaryDir>();
        QVERIFY(m_ordner->isValid());
        m_pfad = m_ordner->path() + QStringLiteral("/velodikt/defaults.json");
    }

    void standardPfadFolgtXdg()
    {
        const QByteArray vorher = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_ordner->path().toLocal8Bit());
        const QString pfad = JsonEinstellungsSpeicher::standardPath();
        // Reset before the comparison, because a failing QCOMPARE returns at once and would leave
        // later tests with the changed variable.
        qputenv("XDG_CONFIG_HOME", vorher);
        QCOMPARE(pfad, m_ordner->path() + QStringLiteral("/velodikt/defaults.json"));
    }

    void typenUeberstehenNeustart_data()
    {
        QTest::addColumn<EinstellungsWert>("wert");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("true") << EinstellungsWert(true) << QByteArray("true");
        QTest::newRow("false") << EinstellungsWert(false) << QByteArray("false");
        QTest::newRow("text") << EinstellungsWert(QStringLiteral("Aufmaß „x“")) << QByteArray("\"Aufmaß „x“\"");
        // The JSON type alone decides: the quoted "true" must come back as text, the bare true of
        // the first row as a bool.
        QTest::newRow("text \"true\" stays text") << EinstellungsWert(QStringLiteral("true")) << QByteArray("\"true\"");
        QTest::newRow("empty text") << EinstellungsWert(QString()) << QByteArray("\"\"");
        QTest::newRow("list of one") << EinstellungsWert(QStringList {QStringLiteral("Zarge")})
                                     << QByteArray("[\"Zarge\"]");
        QTest::newRow("empty list") << EinstellungsWert(QStringList {}) << QByteArray("[]");
        // The length of 11 is needed because the literal contains a zero byte, where a plain C
        // string would end after 9. The last byte is not valid UTF-8, so the value cannot be a
        // JSON string and is stored as an object with a base64 member.
        QTest::newRow("bytes") << EinstellungsWert(QByteArray("[{\"a\":1}]\x00\xff", 11))
                               << QByteArray("{\"base64\":\"W3siYSI6MX1dAP8=\"}");
    }
    void typenUeberstehenNeustart()
    {
        QFETCH(EinstellungsWert, wert);
        QFETCH(QByteArray, json);
        {
            // The inner block destroys this store before the second one opens the file, so the
            // value read at the end can only have come from disk.
            JsonEinstellungsSpeicher store(m_pfad);
            QSignalSpy spy(&store, &EinstellungsSpeicher::changed);
            store.setzen(QStringLiteral("k"), wert);
            QCOMPARE(spy.size(), 1);
            QCOMPARE(store.wert(QStringLiteral("k")), wert);
        }
        // Compares the whole document, so a stray extra key would fail too. For the row "true" the
        // expected text is {"k":true}.
        QCOMPARE(QJsonDocument(aufPlatte()).toJson(QJsonDocument::Compact), "{\"k\":" + json + "}");
        JsonEinstellungsSpeicher wieder(m_pfad);
        QCOMPARE(wieder.wert(QStringLiteral("k")), wert);
    }

    void vonHandGeschrieben()
    {
        // QSaveFile does not create missing folders.
        QDir().mkpath(QFileInfo(m_pfad).absolutePath());
        schreibeVonAussen(R"({
            "autoPaste": false,
            "language": "en",
            "wortVorschlaege": ["Laibung", "Zarge"],
            "appModi": {"base64": "W10="},
            "zahl": 3,
            "gemischt": ["a", 1],
            "objekt": {"x": 1},
            "kaputtesBase64": {"base64": "***"}
        })");
        JsonEinstellungsSpeicher store(m_pfad);
        QCOMPARE(store.alsBool(QStringLiteral("autoPaste")), false);
        QCOMPARE(store.alsText(QStringLiteral("language")), QStringLiteral("en"));
        QCOMPARE(store.alsListe(QStringLiteral("wortVorschlaege")),
            QStringList({QStringLiteral("Laibung"), QStringLiteral("Zarge")}));
        QCOMPARE(store.alsBytes(QStringLiteral("appModi")), QByteArray("[]"));
        // A number, a list with a non-text entry, an object of another shape and undecodable
        // base64 are present but unusable. They read as FremderWert, which keeps them distinct
        // from a missing key, which reads as an empty EinstellungsWert.
        for (const char* fremd : {"zahl", "gemischt", "objekt", "kaputtesBase64"})
            QCOMPARE(store.wert(QString::fromLatin1(fremd)), EinstellungsWert(FremderWert {}));
        QCOMPARE(store.wert(QStringLiteral("fehlt")), EinstellungsWert());
        // A value of another type is not converted: the bool false gives no text, not "false".
        QCOMPARE(store.alsText(QStringLiteral("autoPaste")), std::nullopt);

        // Writing one key keeps everything else, also what we do not understand.
        store.setzen(QStringLiteral("language"), QStringLiteral("de"));
        store.entfernen(QStringLiteral("autoPaste"));
        // The foreign values must still have their original JSON form here. The store therefore
        // cannot rebuild the file from its typed values alone, since FremderWert does not say that
        // "zahl" was 3.
        const QJsonObject platte = aufPlatte();
        QCOMPARE(platte.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
        QVERIFY(!platte.contains(QStringLiteral("autoPaste")));
        QCOMPARE(platte.value(QStringLiteral("zahl")).toInt(), 3);
        QCOMPARE(platte.value(QStringLiteral("objekt")).toObject().value(QStringLiteral("x")).toInt(), 1);
        QCOMPARE(platte.value(QStringLiteral("kaputtesBase64")).toObject().value(QStringLiteral("base64")).toString(),
            QStringLiteral("***"));
    }

    void lesenSchreibtNichts()
    {
        JsonEinstellungsSpeicher store(m_pfad);
        QCOMPARE(store.wert(QStringLiteral("sttEngine")), EinstellungsWert());
        // Neither opening the store nor asking for a missing key may create the file.
        QVERIFY(!QFileInfo::exists(m_pfad));
        // Storing what is stored already changes nothing and says nothing.
        store.setzen(QStringLiteral("a"), true);
        // Attached after the first setzen(), so only the repeated write and the removal of an
        // unknown key could be counted.
        QSignalSpy spy(&store, &EinstellungsSpeicher::changed);
        store.setzen(QStringLiteral("a"), true);
        store.entfernen(QStringLiteral("nie-da"));
        QCOMPARE(spy.size(), 0);
    }

    void aenderungVonAussen_data()
    {
        QTest::addColumn<bool>("atomar");
        QTest::newRow("replaced atomically") << true;
        QTest::newRow("rewritten in place") << false;
    }
    void aenderungVonAussen()
    {
        QFETCH(bool, atomar);
        JsonEinstellungsSpeicher store(m_pfad);
        store.setzen(QStringLiteral("language"), QStringLiteral("de"));
        QSignalSpy spy(&store, &EinstellungsSpeicher::changed);

        schreibeVonAussen(R"({"language": "en"})", atomar);
        QVERIFY(spy.wait(5000));
        QCOMPARE(store.alsText(QStringLiteral("language")), QStringLiteral("en"));

        // Still watched after the first change.
        schreibeVonAussen(R"({"language": "pl"})", atomar);
        QTRY_COMPARE_WITH_TIMEOUT(store.alsText(QStringLiteral("language")), QStringLiteral("pl"), 5000);
        // Exactly one signal per edit. Truncating and filling the file in place can notify twice,
        // and the store's own earlier write is noticed as well; neither may add to the count.
        QCOMPARE(spy.size(), 2);
    }

    void eigenesSchreibenMeldetSichEinmal()
    {
        JsonEinstellungsSpeicher store(m_pfad);
        QSignalSpy spy(&store, &EinstellungsSpeicher::changed);
        store.setzen(QStringLiteral("autoPaste"), false);
        // No event loop has run yet, so the signal must come from within setzen() itself.
        QCOMPARE(spy.size(), 1);
        // The watcher sees our own write too; it must not count as a second change.
        QVERIFY(!spy.wait(300));
        QCOMPARE(spy.size(), 1);
    }

    void nochNichtBemerkteAenderungBleibt()
    {
        JsonEinstellungsSpeicher store(m_pfad);
        store.setzen(QStringLiteral("a"), QStringLiteral("1"));
        // Nothing runs the event loop between this edit and the next setzen(), so the store has to
        // look at the file again before it writes. With only "a" in memory, it would otherwise
        // write "a" and "c" and lose "b".
        schreibeVonAussen(R"({"a": "1", "b": "von Hand"})");
        // Before the watcher had a chance to report the edit.
        store.setzen(QStringLiteral("c"), QStringLiteral("3"));
        const QJsonObject platte = aufPlatte();
        QCOMPARE(platte.value(QStringLiteral("b")).toString(), QStringLiteral("von Hand"));
        QCOMPARE(platte.value(QStringLiteral("c")).toString(), QStringLiteral("3"));
        QCOMPARE(store.alsText(QStringLiteral("b")), QStringLiteral("von Hand"));
    }

    void kaputteDateiBeimStart_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::newRow("cut off") << QByteArray(R"({"language": "en", )");
        // Valid JSON, but the store needs an object at the top level, so this counts as broken
        // too.
        QTest::newRow("array") << QByteArray(R"(["language"])");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }
    void kaputteDateiBeimStart()
    {
        QFETCH(QByteArray, inhalt);
        QDir().mkpath(QFileInfo(m_pfad).absolutePath());
        schreibeVonAussen(inhalt);
        // Must come before the store is built, since the constructor already reads the file and
        // warns. The test also fails if the expected warning never appears.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("ist ungültig .* beiseitegelegt als .*broken-")));
        JsonEinstellungsSpeicher store(m_pfad);
        QCOMPARE(store.wert(QStringLiteral("language")), EinstellungsWert());

        const QStringList weg = beiseitegelegt();
        QCOMPARE(weg.size(), 1);
        QVERIFY(
            QRegularExpression(QStringLiteral("^defaults\\.json\\.broken-\\d{8}-\\d{6}$")).match(weg[0]).hasMatch());
        QFile alt(QFileInfo(m_pfad).absolutePath() + QLatin1Char('/') + weg[0]);
        QVERIFY(alt.open(QIODevice::ReadOnly));
        // The file is set aside byte for byte, so the user can still rescue its contents.
        QCOMPARE(alt.readAll(), inhalt);

        store.setzen(QStringLiteral("language"), QStringLiteral("de"));
        QCOMPARE(aufPlatte().value(QStringLiteral("language")).toString(), QStringLiteral("de"));
        // The write after the recovery starts a new, valid file and must not set anything aside
        // again.
        QCOMPARE(beiseitegelegt().size(), 1);
    }

    void kaputteDateiImBetrieb()
    {
        // A short settle time: an invalid file is set aside only after it has stayed invalid that
        // long, and the test has to wait for that twice.
        JsonEinstellungsSpeicher store(m_pfad, std::chrono::milliseconds(200));
        store.setzen(QStringLiteral("language"), QStringLiteral("en"));
        QSignalSpy spy(&store, &EinstellungsSpeicher::changed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ist ungültig")));
        schreibeVonAussen("{ language: en }");
        QVERIFY(spy.wait(5000));
        // Once the broken file is set aside, the old value "en" is dropped as well, and the signal
        // tells listeners so.
        QCOMPARE(store.wert(QStringLiteral("language")), EinstellungsWert());
        QCOMPARE(beiseitegelegt().size(), 1);

        // Two broken files in the same second keep both.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ist ungültig")));
        schreibeVonAussen("{");
        // The names carry the time only to the second, so the second file can meet a name already
        // taken. A count of 2 shows that it did not replace the first.
        QTRY_COMPARE_WITH_TIMEOUT(beiseitegelegt().size(), 2, 5000);
    }

    // An editor that truncates the file and writes it a moment later: the half-written file
    // is read again, not put aside, and the user's new value arrives.
    void editorSchreibtInZweiSchritten()
    {
        JsonEinstellungsSpeicher store(m_pfad);
        store.setzen(QStringLiteral("language"), QStringLiteral("de"));
        QSignalSpy spy(&store, &EinstellungsSpeicher::changed);
        LogMitschrift log;

        schreibeVonAussen(R"({"language": )", false);
        // Waiting for this line proves that the store has read the half-written file. Without it,
        // both writes could be over before the store looks, and the case would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(log.hat(QStringLiteral("ist gerade unvollständig")), 5000);
        QCOMPARE(store.alsText(QStringLiteral("language")), QStringLiteral("de"));
        schreibeVonAussen(R"({"language": "en"})", false);

        QTRY_COMPARE_WITH_TIMEOUT(store.alsText(QStringLiteral("language")), QStringLiteral("en"), 5000);
        // Only the complete file counts as a change; the unreadable state in between must stay
        // silent.
        QCOMPARE(spy.size(), 1);
        QVERIFY(beiseitegelegt().isEmpty());
    }

    // A value set while an editor has truncated the file and not yet written it: the file is
    // not put aside at once (the editor would write into the renamed file); after the settle
    // time the value goes on top of what the editor wrote, or, when the file stayed invalid,
    // it is put aside and every value the store holds is written.
    void schreibenWaehrendEinEditorSpeichert_data()
    {
        QTest::addColumn<bool>("editorFertig");
        QTest::newRow("the editor finishes") << true;
        QTest::newRow("the file stays invalid") << false;
    }
    void schreibenWaehrendEinEditorSpeichert()
    {
        QFETCH(bool, editorFertig);
        JsonEinstellungsSpeicher store(m_pfad, std::chrono::milliseconds(300));
        store.setzen(QStringLiteral("language"), QStringLiteral("de"));
        store.setzen(QStringLiteral("sttEngine"), QStringLiteral("apple"));
        LogMitschrift log;

        schreibeVonAussen(R"({"language": )", false);
        // No event loop has run since the truncation, so setzen() meets the invalid file by
        // itself. True here means accepted: the value can be read at once but reaches the disk
        // only after the settle time.
        QVERIFY(store.setzen(QStringLiteral("vocabulary"), QStringLiteral("Zarge")));
        // A second value for the same key while the first still waits: the second is the one.
        QVERIFY(store.setzen(QStringLiteral("vocabulary"), QStringLiteral("Zarge, Laibung")));
        QCOMPARE(store.alsText(QStringLiteral("vocabulary")), QStringLiteral("Zarge, Laibung"));
        QCOMPARE(store.alsText(QStringLiteral("language")), QStringLiteral("de"));
        QVERIFY(beiseitegelegt().isEmpty());
        if (editorFertig) {
            // Changes "language" to "en" while a vocabulary value is waiting. The result must hold
            // both: the editor's "en" and the store's "Zarge, Laibung".
            schreibeVonAussen(R"({"language": "en", "sttEngine": "apple"})", false);
            QTRY_COMPARE_WITH_TIMEOUT(
                aufPlatte().value(QStringLiteral("vocabulary")).toString(), QStringLiteral("Zarge, Laibung"), 5000);
            QCOMPARE(aufPlatte().value(QStringLiteral("language")).toString(), QStringLiteral("en"));
            QVERIFY(beiseitegelegt().isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(store.alsText(QStringLiteral("language")), QStringLiteral("en"), 5000);
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ist ungültig")));
            QTRY_COMPARE_WITH_TIMEOUT(beiseitegelegt().size(), 1, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(
                aufPlatte().value(QStringLiteral("vocabulary")).toString(), QStringLiteral("Zarge, Laibung"), 5000);
            // The editor's text was unusable, so "de" can only have come from the store's memory.
            // A store that wrote just the waiting value would lose it.
            QCOMPARE(aufPlatte().value(QStringLiteral("language")).toString(), QStringLiteral("de"));
            QCOMPARE(store.alsText(QStringLiteral("language")), QStringLiteral("de"));
        }
        QCOMPARE(aufPlatte().value(QStringLiteral("sttEngine")).toString(), QStringLiteral("apple"));
        QCOMPARE(store.alsText(QStringLiteral("vocabulary")), QStringLiteral("Zarge, Laibung"));
    }

    // The settings are the user's alone: file and folder created so, whatever the umask.
    void nurFuerDenBenutzer()
    {
        // With this umask, files and folders made with default modes would be readable by
        // everyone, so the tight permissions must come from the store.
        const mode_t vorher = ::umask(022);
        JsonEinstellungsSpeicher store(m_pfad);
        store.setzen(QStringLiteral("language"), QStringLiteral("de"));
        ::umask(vorher);
        // Qt keeps permissions as hex digits for owner, user, group and other; 0x0077 picks the
        // last two. A file with mode 0600 gives 0x6600, and the mask leaves nothing.
        QCOMPARE(QFileInfo(m_pfad).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(m_pfad).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
        // Hidden files are listed too, so a temporary file left over from writing would raise the
        // count above 1.
        QCOMPARE(QDir(QFileInfo(m_pfad).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A write that fails is reported and changes nothing: no signal, the old value reads.
    void schreibenSchlaegtFehl()
    {
        JsonEinstellungsSpeicher store(m_pfad);
        QVERIFY(store.setzen(QStringLiteral("language"), QStringLiteral("de")));
        QSignalSpy spy(&store, &EinstellungsSpeicher::changed);
        // The folder is gone and a file sits in its place (root may write anywhere else).
        const QString ordner = QFileInfo(m_pfad).absolutePath();
        QVERIFY(QDir(ordner).removeRecursively());
        QFile platzhalter(ordner);
        QVERIFY(platzhalter.open(QIODevice::WriteOnly));
        platzhalter.close();

        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Einstellungen konnten nicht gespeichert werden")));
        // The new value must not stay in memory when the write fails. Otherwise the program would
        // go on with "en" and find "de" or nothing after a restart.
        QVERIFY(!store.setzen(QStringLiteral("language"), QStringLiteral("en")));
        QCOMPARE(spy.size(), 0);
        QCOMPARE(store.alsText(QStringLiteral("language")), QStringLiteral("de"));
    }
};

// Sets up a QCoreApplication, which gives the file watcher its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestJsonEinstellungsSpeicher)
#include "tst_jsoneinstellungsspeicher.moc"
