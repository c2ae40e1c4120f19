/*
 * Checks the defaults, type checks, change signals and key flags of AppSettings on top of a fake
 * settings store and a fake keyring. The base class supplies both fakes, and speicherFrisch()
 * renews them before each test. Values reach AppSettings by its own setters, by a store filled
 * beforehand, or by a write from outside while it is alive. The key flags also depend on the
 * keyring's answer, which comes later, and on a Gemini key file below HOME, which the tests move
 * to a temporary directory.
 */
#include "EinstellungenMitFakes.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// Lets the variant of stored values travel through test data columns. It has to stand outside any
// namespace.
Q_DECLARE_METATYPE(EinstellungsWert)

class TestAppSettings : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    QTemporaryDir m_home;
    // Made anew for each test: its end waits for reads of the last test still running.

    void keyDatei(const QByteArray& inhalt)
    {
        // Opening a file for writing does not create missing directories, so the path is made
        // first.
        QDir().mkpath(m_home.path() + QStringLiteral("/.config/gemini"));
        QFile datei(m_home.path() + QStringLiteral("/.config/gemini/api_key"));
        // Truncate drops the earlier content when a test writes the file twice. A failed QVERIFY
        // here leaves only this helper, not the calling test, though the test is still marked as
        // failed.
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The QFile is closed when the helper returns, which flushes the content, so the caller
        // can read the key right away.
        datei.write(inhalt);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The key file is looked up below HOME. Without this line the tests would look in the home
        // directory of whoever runs them, and keyDatei() would write to a place nobody reads.
        qputenv("HOME", m_home.path().toLocal8Bit());
    }

    void init()
    {
        // The temporary directory serves the whole run, so a key file from an earlier test would
        // otherwise turn up as a Gemini key in the next one. If there is no file, remove() just
        // returns false.
        QFile::remove(m_home.path() + QStringLiteral("/.config/gemini/api_key"));
        // AppSettings are made by each test, as the program makes them.
        speicherFrisch();
    }

    // Reads each setting from an empty store. Changing a default in the program means changing it
    // here too.
    void frischeInstallation()
    {
        AppSettings s(*m_speicher, *m_schluesselbund);
        QCOMPARE(s.sttEngine(), QStringLiteral("apple"));
        QCOMPARE(s.whisperModel(), QStringLiteral("gpt-4o-transcribe"));
        QCOMPARE(s.claudeModel(), QStringLiteral("claude-sonnet-4-6"));
        QCOMPARE(s.language(), QStringLiteral("de"));
        QCOMPARE(s.autoPaste(), true);
        QCOMPARE(s.liveOverlay(), true);
        QCOMPARE(s.vocabulary(), AppSettings::standardVocabulary());
        // Counts UTF-8 bytes, not characters. Together with the start and the end below, this
        // catches most changes in the middle of the list without repeating it.
        QCOMPARE(s.vocabulary().toUtf8().size(), 265);
        QVERIFY(s.vocabulary().startsWith(QStringLiteral("Innenausbau Wendrath, Ostkamp,")));
        QVERIFY(s.vocabulary().endsWith(QStringLiteral("Anzahlung, Schlussrechnung")));
        QCOMPARE(s.geminiFuerPolnisch(), true);
        QCOMPARE(s.openaiEndpoint(), QStringLiteral("https://api.openai.com"));
        QCOMPARE(s.anthropicEndpoint(), QStringLiteral("https://api.anthropic.com"));
        QCOMPARE(s.geminiEndpoint(), QStringLiteral("https://generativelanguage.googleapis.com"));
        QCOMPARE(s.vorlesenOhneGemini(), true);
        QCOMPARE(s.feldwechselZwischenablage(), true);
        QCOMPARE(s.hoertZuAnzeige(), true);
        QCOMPARE(s.auswahlUmschreiben(), true);
        QCOMPARE(s.korrekturenLernen(), true);
        QCOMPARE(s.hasOpenAIKey(), false);
        QCOMPARE(s.hasClaudeKey(), false);
        QCOMPARE(s.hasGeminiKey(), false);
        // Defaults are never written back by reading.
        QCOMPARE(m_speicher->schreibvorgaenge(), 0);
    }

    // Only the type of a stored value is checked, not its content. A value of the wrong type gives
    // the default, while an engine name typed in by hand is passed on as it is.
    void falscherTypGiltAlsStandard_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<EinstellungsWert>("gespeichert");
        // A QVariant, because the expected value is text in some rows and a boolean in others.
        QTest::addColumn<QVariant>("erwartet");
        QTest::newRow("sttEngine as bool")
            << QStringLiteral("sttEngine") << EinstellungsWert(true) << QVariant(QStringLiteral("apple"));
        QTest::newRow("language as list")
            << QStringLiteral("language") << EinstellungsWert(QStringList {QStringLiteral("en")})
            << QVariant(QStringLiteral("de"));
        // Text is not converted: the word "false" is no boolean, so the default true holds.
        QTest::newRow("autoPaste as text")
            << QStringLiteral("autoPaste") << EinstellungsWert(QStringLiteral("false")) << QVariant(true);
        QTest::newRow("liveOverlay as number")
            << QStringLiteral("liveOverlay") << EinstellungsWert(FremderWert {}) << QVariant(true);
        QTest::newRow("vocabulary as bytes") << QStringLiteral("vocabulary") << EinstellungsWert(QByteArray("a, b"))
                                             << QVariant(AppSettings::standardVocabulary());
        QTest::newRow("sttEngine set by hand")
            << QStringLiteral("sttEngine") << EinstellungsWert(QStringLiteral("whisperkit"))
            << QVariant(QStringLiteral("whisperkit"));
        QTest::newRow("autoPaste off") << QStringLiteral("autoPaste") << EinstellungsWert(false) << QVariant(false);
        QTest::newRow("on-device voice off")
            << QStringLiteral("vorlesenOhneGemini") << EinstellungsWert(false) << QVariant(false);
        QTest::newRow("empty text is a value")
            << QStringLiteral("vocabulary") << EinstellungsWert(QString()) << QVariant(QString());
    }
    void falscherTypGiltAlsStandard()
    {
        QFETCH(QString, key);
        QFETCH(EinstellungsWert, gespeichert);
        QFETCH(QVariant, erwartet);
        // Stored before AppSettings is made, so this covers the first read; schalter() covers a
        // change during its lifetime.
        m_speicher->setzen(key, gespeichert);
        AppSettings s(*m_speicher, *m_schluesselbund);
        // The store's key doubles as the property name, so the two have to stay the same for this
        // test to find the value.
        QCOMPARE(s.property(qPrintable(key)), erwartet);
    }

    // The switches of the behaviour section: on unless a boolean says off, and a change by
    // someone else is announced.
    void schalter_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<EinstellungsWert>("gespeichert");
        QTest::addColumn<bool>("erwartet");
        // Four keys with four stored values each make 16 rows.
        for (const QString& key : {QStringLiteral("feldwechselZwischenablage"), QStringLiteral("hoertZuAnzeige"),
                 QStringLiteral("auswahlUmschreiben"), QStringLiteral("korrekturenLernen")}) {
            // addRow() formats like printf and needs a char pointer for %s; k keeps the bytes
            // alive for all four calls.
            const QByteArray k = key.toUtf8();
            QTest::addRow("%s off", k.constData()) << key << EinstellungsWert(false) << false;
            QTest::addRow("%s on", k.constData()) << key << EinstellungsWert(true) << true;
            QTest::addRow("%s as text", k.constData()) << key << EinstellungsWert(QStringLiteral("false")) << true;
            QTest::addRow("%s as number", k.constData()) << key << EinstellungsWert(FremderWert {}) << true;
        }
    }
    void schalter()
    {
        QFETCH(QString, key);
        QFETCH(EinstellungsWert, gespeichert);
        QFETCH(bool, erwartet);
        AppSettings s(*m_speicher, *m_schluesselbund);
        const QByteArray name = key.toUtf8();
        // Going through the meta object lets one test body serve all four switches. An unknown
        // name gives -1, which the check below catches before the index is used.
        const int index = s.metaObject()->indexOfProperty(name.constData());
        QVERIFY(index >= 0);
        // The spy takes the property's own notify signal, so a property declared without one would
        // fail here as well.
        QSignalSpy geaendert(&s, s.metaObject()->property(index).notifySignal());
        m_speicher->setExtern(key, gespeichert);
        QCOMPARE(s.property(name.constData()).toBool(), erwartet);
        // The default is on, so only a stored false changes the effective value and is announced.
        // True, text and a foreign value all leave it at true and give no signal.
        QCOMPARE(geaendert.size(), erwartet ? 0 : 1);
    }

    // Signals follow the effective value, not the write. Each spy counts over the whole test, so
    // the later numbers include the earlier signals.
    void schreibenUndBenachrichtigen()
    {
        AppSettings s(*m_speicher, *m_schluesselbund);
        QSignalSpy sprache(&s, &AppSettings::languageChanged);
        QSignalSpy engine(&s, &AppSettings::sttEngineChanged);
        QSignalSpy einfuegen(&s, &AppSettings::autoPasteChanged);

        s.setLanguage(QStringLiteral("en"));
        QCOMPARE(m_speicher->alsText(SettingsKey::language), QStringLiteral("en"));
        QCOMPARE(s.language(), QStringLiteral("en"));
        QCOMPARE(sprache.size(), 1);
        // A change of one setting must not announce another.
        QCOMPARE(engine.size(), 0);

        // Changed by someone else (the settings window writes the key directly).
        m_speicher->setExtern(SettingsKey::sttEngine, QStringLiteral("openai"));
        QCOMPARE(engine.size(), 1);
        QCOMPARE(s.sttEngine(), QStringLiteral("openai"));

        // Storing the value already in effect, or a value of the wrong type over the
        // default, changes nothing the user could see.
        m_speicher->setExtern(SettingsKey::autoPaste, true);
        m_speicher->setExtern(SettingsKey::autoPaste, QStringLiteral("nein"));
        QCOMPARE(einfuegen.size(), 0);
        m_speicher->setExtern(SettingsKey::autoPaste, false);
        QCOMPARE(einfuegen.size(), 1);
        // Removing the key brings back the default: autoPaste goes from false to true, which is
        // the second visible change after the one to false.
        m_speicher->entfernen(SettingsKey::autoPaste);
        QCOMPARE(einfuegen.size(), 2);
        QCOMPARE(s.autoPaste(), true);
        // Still the one signal from setLanguage(): the writes to other keys did not touch the
        // language.
        QCOMPARE(sprache.size(), 1);
    }

    // The items column has a small notation, read in schluesselFlags(): a bare name is an item
    // with a key, a trailing "=" an item without content, and "gesperrt" locks the keyring. A null
    // byte array in the file column means that no file is written.
    void schluesselFlags_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QByteArray>("datei");
        QTest::addColumn<bool>("openai");
        QTest::addColumn<bool>("claude");
        QTest::addColumn<bool>("gemini");
        QTest::newRow("none") << QStringList {} << QByteArray() << false << false << false;
        QTest::newRow("all in schluesselbund") << QStringList {QStringLiteral("velodikt-openai"),
            QStringLiteral("velodikt-claude"), QStringLiteral("velodikt-gemini")}
                                               << QByteArray() << true << true << true;
        // Only the Gemini flag has this second source: a usable key file turns it on without a
        // keyring item.
        QTest::newRow("gemini from file") << QStringList {} << QByteArray("AIza-key\n") << false << false << true;
        QTest::newRow("gemini file blank") << QStringList {} << QByteArray(" \n\t") << false << false << false;
        QTest::newRow("gemini file not UTF-8") << QStringList {} << QByteArray("\xff\xfe") << false << false << false;
        QTest::newRow("empty item still counts")
            << QStringList {QStringLiteral("velodikt-claude=")} << QByteArray() << false << true << false;
        // Locked items are there; the overview must not ask for keys the user has.
        QTest::newRow("locked keyring") << QStringList {QStringLiteral("velodikt-openai"),
            QStringLiteral("velodikt-gemini"), QStringLiteral("gesperrt")}
                                        << QByteArray() << true << false << true;
    }
    void schluesselFlags()
    {
        QFETCH(QStringList, items);
        QFETCH(QByteArray, datei);
        QFETCH(bool, openai);
        QFETCH(bool, claude);
        QFETCH(bool, gemini);
        for (const QString& item : items) {
            if (item == QStringLiteral("gesperrt")) {
                // Locked through the fake as a whole, not per item. The word comes last in its
                // row, so the items are already in place.
                m_geheimnisse->setGesperrt(true);
                continue;
            }
            const bool leer = item.endsWith(QLatin1Char('='));
            m_geheimnisse->setItem(leer ? item.chopped(1) : item, leer ? QByteArray() : QByteArray("k"));
        }
        // Tests for null, not for empty: a null array means no file at all, which is a different
        // case from a file without content.
        if (!datei.isNull())
            keyDatei(datei);
        // Made only after the keyring and the file are set up, since nothing below asks it to read
        // them again.
        AppSettings s(*m_speicher, *m_schluesselbund);
        // The keyring answers away from the GUI thread, a moment later.
        QTRY_VERIFY(s.schluesselBekannt());
        QCOMPARE(s.hasOpenAIKey(), openai);
        QCOMPARE(s.hasClaudeKey(), claude);
        QCOMPARE(s.hasGeminiKey(), gemini);
    }

    // A flag set by hand outranks the keyring. No item is stored, so an answer that overwrote the
    // flag would turn it back to false and raise the signal count to 2.
    void flagsSetzen()
    {
        AppSettings s(*m_speicher, *m_schluesselbund);
        QSignalSpy spy(&s, &AppSettings::hasClaudeKeyChanged);
        s.setHasClaudeKey(true);
        s.setHasClaudeKey(true);
        QCOMPARE(spy.size(), 1);
        QVERIFY(s.hasClaudeKey());
        // The flag reflects what the settings window said, not the keyring, also once the
        // keyring's later answer is in.
        QVERIFY(!m_geheimnisse->item(QStringLiteral("velodikt-claude")));
        // Waiting for the answer matters here: checked earlier, the flag would be true simply
        // because the keyring had not spoken yet.
        QTRY_VERIFY(s.schluesselBekannt());
        QVERIFY(s.hasClaudeKey());
        QCOMPARE(spy.size(), 1);
    }

    // Blanks and line breaks around the key are cut off, whichever kind they are. If nothing is
    // left, there is no key, rather than an empty one.
    void geminiKeyAusDatei_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<std::optional<QString>>("erwartet");
        QTest::newRow("key and line break") << QByteArray("AIzaSy-1\n") << std::optional(QStringLiteral("AIzaSy-1"));
        QTest::newRow("blanks around") << QByteArray("  AIzaSy-2 \r\n\n") << std::optional(QStringLiteral("AIzaSy-2"));
        QTest::newRow("only blanks") << QByteArray("   \n") << std::optional<QString>();
        QTest::newRow("empty") << QByteArray("") << std::optional<QString>();
        // One invalid byte rejects the whole content; the key is not passed on with the byte
        // dropped or replaced.
        QTest::newRow("not UTF-8") << QByteArray("AI\xffza") << std::optional<QString>();
    }
    void geminiKeyAusDatei()
    {
        QFETCH(QByteArray, inhalt);
        QFETCH(std::optional<QString>, erwartet);
        keyDatei(inhalt);
        QCOMPARE(AppSettings::geminiKeyAusDatei(), erwartet);
    }

    // The static function keeps no copy: each call sees what the file holds at that moment, so a
    // new key takes effect without a restart. The first check relies on init() having removed the
    // file.
    void geminiKeyAusDateiJedesMalNeu()
    {
        QCOMPARE(AppSettings::geminiKeyAusDatei(), std::nullopt);
        keyDatei("erster");
        QCOMPARE(AppSettings::geminiKeyAusDatei(), QStringLiteral("erster"));
        keyDatei("zweiter");
        QCOMPARE(AppSettings::geminiKeyAusDatei(), QStringLiteral("zweiter"));
    }

    // OpenAI's own service always gets Ogg Opus; an address of one's own WAV unless ticked.
    void opusHochladen_data()
    {
        QTest::addColumn<QString>("adresse"); // empty: as it comes
        QTest::addColumn<bool>("komprimiert");
        QTest::addColumn<bool>("opus");
        // With the service's own address the tick makes no difference; with another address the
        // tick alone decides.
        QTest::newRow("OpenAI") << QString() << false << true;
        QTest::newRow("OpenAI, ticked") << QString() << true << true;
        QTest::newRow("own server") << QStringLiteral("http://127.0.0.1:8000") << false << false;
        QTest::newRow("own server, ticked") << QStringLiteral("http://127.0.0.1:8000") << true << true;
    }
    void opusHochladen()
    {
        QFETCH(QString, adresse);
        QFETCH(bool, komprimiert);
        QFETCH(bool, opus);
        AppSettings s(*m_speicher, *m_schluesselbund);
        // The tick is off in a fresh store, so the rows start from a known state.
        QVERIFY(!s.komprimiertHochladen());
        // An empty address stands for the default endpoint. It is left unset instead of being
        // stored, so that the default applies.
        if (!adresse.isEmpty())
            s.setOpenaiEndpoint(adresse);
        s.setKomprimiertHochladen(komprimiert);
        QCOMPARE(s.opusHochladen(), opus);
    }
};

// The event loop of the QCoreApplication made here is what the QTRY macros run while the keyring's
// answer is on its way.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
