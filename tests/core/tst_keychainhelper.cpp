/*
 * Checks how KeychainHelper saves and reads secrets, on two levels. For the order of calls and the
 * handling of errors, a Drehbuch replaces the call table KeychainHelper::aufrufe and answers with
 * scripted statuses; the other tests keep the standard table, which works on the FakeSecretItems
 * set as the store. The table and the store are global to the helper, so init() sets both up
 * before a test and cleanup() resets them. Meanwhile a message handler collects the log output,
 * and cleanup() fails the test if the secret turns up in it.
 */
#include "core/KeychainHelper.h"
#include "platform/fake/FakeSecretItems.h"

#include <QTest>

using Status = QList<KeychainStatus>;

// A scripted keychain table: each call takes the next status of its script and is recorded.
struct Drehbuch {
    // Statuses still to be handed out, first one next. A script needs an entry for each expected
    // call, since takeFirst() must not be called on an empty list.
    Status update;
    Status add;
    // Update, add and delete share one list, so the order between different kinds of calls can be
    // compared too.
    QStringList aufrufe;
    QList<KeychainHelper::Attribute> hinzugefuegt;
    QList<KeychainHelper::Attribute> geaendert;

    // The functions capture this, so the Drehbuch has to stay in place for as long as the helper
    // may call them. The tests keep it as a local variable, and cleanup() puts the standard table
    // back afterwards.
    KeychainHelper::Aufrufe tabelle()
    {
        KeychainHelper::Aufrufe t;
        t.update = [this](const KeychainHelper::Abfrage& q, const KeychainHelper::Attribute& a) {
            aufrufe << QStringLiteral("update ") + q.service;
            geaendert << a;
            return update.takeFirst();
        };
        t.add = [this](const KeychainHelper::Attribute& a) {
            aufrufe << QStringLiteral("add ") + a.service;
            hinzugefuegt << a;
            return add.takeFirst();
        };
        // Succeeds without a script, but no test expects this entry: a save that deletes shows up
        // as an extra call in the comparison.
        t.delete_ = [this](const KeychainHelper::Abfrage& q) {
            aufrufe << QStringLiteral("delete ") + q.service;
            return KeychainStatusCode::erfolg;
        };
        return t;
    }
};

namespace {
// Outside the class because a Qt message handler is a plain function pointer and cannot carry an
// object.
QStringList gesehen;
QtMessageHandler vorheriger = nullptr;
void mitschreiben(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
{
    gesehen << text;
    // Passes the message on to Qt Test's own handler, which is what matches it against
    // QTest::ignoreMessage.
    vorheriger(typ, kontext, text);
}
} // namespace

class TestKeychainHelper : public QObject {
    Q_OBJECT

    FakeSecretItems m_keychain;
    // The value cleanup() searches for. A test that saves something else is not covered by that
    // search.
    const QString geheim = QStringLiteral("sk-geheim-123");

private Q_SLOTS:
    void init()
    {
        // Assigns a new state to the same object, so items, recorded calls and planned failures
        // from the test before are gone.
        m_keychain = FakeSecretItems();
        KeychainHelper::setSpeicher(&m_keychain);
        KeychainHelper::aufrufe = KeychainHelper::Aufrufe::standard();
        gesehen.clear();
        vorheriger = qInstallMessageHandler(mitschreiben);
    }
    void cleanup()
    {
        // Comes first because a failing QVERIFY2 leaves the function at once. Were mitschreiben
        // still installed then, init() would store it as its own predecessor and the next message
        // would call it without end.
        qInstallMessageHandler(vorheriger);
        for (const QString& zeile : std::as_const(gesehen))
            QVERIFY2(!zeile.contains(geheim), qPrintable(zeile));
        KeychainHelper::aufrufe = KeychainHelper::Aufrufe::standard();
        KeychainHelper::setSpeicher(nullptr);
    }

    // The columns update and add are the scripts, aufrufe the calls that must result. A status of
    // 0 is success, -25300 a missing item and -25299 an item that already exists.
    void saveAblauf_data()
    {
        QTest::addColumn<Status>("update");
        QTest::addColumn<Status>("add");
        QTest::addColumn<bool>("ergebnis");
        QTest::addColumn<QStringList>("aufrufe");
        QTest::addColumn<QStringList>("log");

        const QString update = QStringLiteral("update velodikt-openai");
        const QString add = QStringLiteral("add velodikt-openai");
        const QString updateLog
            = QStringLiteral("Keychain-Update fehlgeschlagen (velodikt-openai): OSStatus -25308 — versuche Neuanlage");

        QTest::newRow("existing item replaced in place")
            << Status {0} << Status {} << true << QStringList {update} << QStringList {};
        QTest::newRow("missing item created, nothing deleted")
            << Status {-25300} << Status {0} << true << QStringList {update, add} << QStringList {};
        // A missing item is the normal case before a first save and logs nothing. Another error of
        // the update is logged, yet the creation is still tried.
        QTest::newRow("update error, then created")
            << Status {-25308} << Status {0} << true << QStringList {update, add} << QStringList {updateLog};
        // Someone created the item meanwhile: it is written, not deleted and made anew.
        QTest::newRow("duplicate: written in place once more")
            << Status {-25300, 0} << Status {-25299} << true << QStringList {update, add, update} << QStringList {};
        // Traced: the update gives -25300, the add -25299, the second update -25308. So save()
        // returns false after three calls and reports the status of the last one.
        QTest::newRow("duplicate, second update fails: false, item unchanged")
            << Status {-25300, -25308} << Status {-25299} << false << QStringList {update, add, update}
            << QStringList {QStringLiteral("Keychain-Write fehlgeschlagen (velodikt-openai): OSStatus -25308")};
        // Only -25299 leads to a second update; with -25291 from the add, save() gives up after
        // two calls.
        QTest::newRow("create fails: no retry")
            << Status {-25300} << Status {-25291} << false << QStringList {update, add}
            << QStringList {QStringLiteral("Keychain-Write fehlgeschlagen (velodikt-openai): OSStatus -25291")};
        QTest::newRow("update and create fail: the item stays")
            << Status {-25308} << Status {-25308} << false << QStringList {update, add}
            << QStringList {
                   updateLog, QStringLiteral("Keychain-Write fehlgeschlagen (velodikt-openai): OSStatus -25308")};
        // The first update's error is logged before the add, the second one's as the final
        // failure, so the same status appears in two different messages.
        QTest::newRow("update fails, item exists: false, item unchanged")
            << Status {-25308, -25308} << Status {-25299} << false << QStringList {update, add, update}
            << QStringList {
                   updateLog, QStringLiteral("Keychain-Write fehlgeschlagen (velodikt-openai): OSStatus -25308")};
    }
    void saveAblauf()
    {
        QFETCH(Status, update);
        QFETCH(Status, add);
        QFETCH(bool, ergebnis);
        QFETCH(QStringList, aufrufe);
        QFETCH(QStringList, log);

        Drehbuch drehbuch {update, add, {}, {}, {}};
        KeychainHelper::aufrufe = drehbuch.tabelle();
        // Has to be announced before save() runs. An announced message that does not come fails
        // the test, so this also proves that the log lines are written.
        for (const QString& zeile : log)
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(zeile));

        QCOMPARE(KeychainHelper::save(geheim, QStringLiteral("velodikt-openai")), ergebnis);
        QCOMPARE(drehbuch.aufrufe, aufrufe);
        // Leftover statuses would mean that save() stopped earlier than the script provides for.
        QVERIFY(drehbuch.update.isEmpty() && drehbuch.add.isEmpty());
    }

    void saveAttribute()
    {
        // The item is missing and then created, so one save passes through both calls and the data
        // of each can be compared.
        Drehbuch drehbuch {{-25300}, {0}, {}, {}, {}};
        KeychainHelper::aufrufe = drehbuch.tabelle();
        // Characters beyond ASCII show that the value is stored as UTF-8.
        const QString wert = QStringLiteral("Schlüssel ✓");
        QVERIFY(KeychainHelper::save(wert, QStringLiteral("velodikt-claude")));

        QCOMPARE(drehbuch.geaendert.size(), 1);
        QCOMPARE(drehbuch.geaendert[0].daten, wert.toUtf8());
        QCOMPARE(drehbuch.hinzugefuegt.size(), 1);
        QCOMPARE(drehbuch.hinzugefuegt[0].service, QStringLiteral("velodikt-claude"));
        QCOMPARE(drehbuch.hinzugefuegt[0].daten, wert.toUtf8());
        // This attribute is given when the item is created.
        QVERIFY(drehbuch.hinzugefuegt[0].nachErstemEntsperren);
    }

    void read_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("gespeichert");
        QTest::addColumn<KeychainStatus>("status");
        QTest::addColumn<std::optional<QString>>("erwartet");
        QTest::addColumn<bool>("gesperrt");
        QTest::newRow("text") << std::optional(QByteArray("sk-ä")) << 0 << std::optional(QStringLiteral("sk-ä"))
                              << false;
        // An empty item yields an empty string, a missing one no value at all; callers can tell
        // the two apart.
        QTest::newRow("empty is a value") << std::optional(QByteArray()) << 0 << std::optional(QString()) << false;
        QTest::newRow("blanks kept") << std::optional(QByteArray(" a\n")) << 0 << std::optional(QStringLiteral(" a\n"))
                                     << false;
        QTest::newRow("not UTF-8") << std::optional(QByteArray("\xff\xfe\x41", 3)) << 0 << std::optional<QString>()
                                   << false;
        // The byte c3 opens a two-byte character whose second byte is missing. Such data counts as
        // unreadable and yields no value instead of a replacement character.
        QTest::newRow("cut UTF-8") << std::optional(QByteArray("\xc3", 1)) << 0 << std::optional<QString>() << false;
        QTest::newRow("missing") << std::optional<QByteArray>() << 0 << std::optional<QString>() << false;
        // Although an item is stored, read() returns the same as for a missing one. Only lies()
        // reports through gesperrt that the keychain was locked, and for no other failure, as the
        // next row shows.
        QTest::newRow("locked") << std::optional(QByteArray("x")) << KeychainStatusCode::gesperrt
                                << std::optional<QString>() << true;
        QTest::newRow("service gone") << std::optional(QByteArray("x")) << KeychainStatusCode::nichtVerfuegbar
                                      << std::optional<QString>() << false;
    }
    void read()
    {
        QFETCH(std::optional<QByteArray>, gespeichert);
        QFETCH(KeychainStatus, status);
        QFETCH(std::optional<QString>, erwartet);
        QFETCH(bool, gesperrt);
        if (gespeichert)
            m_keychain.setItem(QStringLiteral("s"), *gespeichert);
        if (status != 0)
            m_keychain.failNext(status);
        QCOMPARE(KeychainHelper::read(QStringLiteral("s")), erwartet);
        // Set again because the first planned failure was used up by read(), and lies() has to
        // meet the same one.
        if (status != 0)
            m_keychain.failNext(status);
        const KeychainHelper::Lesung lesung = KeychainHelper::lies(QStringLiteral("s"));
        QCOMPARE(lesung.wert, erwartet);
        QCOMPARE(lesung.gesperrt, gesperrt);
        // Failed reads leave no log line, unlike failed writes.
        QVERIFY(gesehen.isEmpty());
    }

    void saveDurchDenSpeicher()
    {
        const QString s = QStringLiteral("velodikt-gemini");
        QVERIFY(KeychainHelper::save(geheim, s));
        // On the empty store the update finds nothing, so the add follows.
        QCOMPARE(m_keychain.aufrufe(), QStringList({QStringLiteral("update ") + s, QStringLiteral("add ") + s}));
        QCOMPARE(KeychainHelper::read(s), geheim);

        m_keychain.aufrufeVergessen();
        // Saving an empty string overwrites the item by an update and does not remove it.
        QVERIFY(KeychainHelper::save(QString(), s));
        QCOMPARE(m_keychain.aufrufe(), QStringList({QStringLiteral("update ") + s}));
        // A missing value would not equal an empty string, so this shows that the item still
        // exists.
        QCOMPARE(KeychainHelper::read(s), QString());
    }

    // Without a store the standard table answers both calls with -25291: the update is logged, the
    // add fails as well, save() returns false and read() gives no value, all without a crash.
    void ohneSpeicher()
    {
        KeychainHelper::setSpeicher(nullptr);
        QTest::ignoreMessage(QtCriticalMsg, "Keychain-Update fehlgeschlagen (x): OSStatus -25291 — versuche Neuanlage");
        QTest::ignoreMessage(QtCriticalMsg, "Keychain-Write fehlgeschlagen (x): OSStatus -25291");
        QVERIFY(!KeychainHelper::save(geheim, QStringLiteral("x")));
        QCOMPARE(KeychainHelper::read(QStringLiteral("x")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestKeychainHelper)
#include "tst_keychainhelper.moc"
