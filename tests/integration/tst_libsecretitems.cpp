// Runs against the real Secret Service (gnome-keyring) that scripts/start-test-services
// starts on a private session bus; fails when it is not there.
#include "core/KeychainHelper.h"
#include "platform/linux/LibsecretItems.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <libsecret/secret.h>

// A secret as the Secret Service carries it over D-Bus: (oayays).
struct DBusGeheimnis {
    // The order follows the signature: o is the session path, the first ay the parameters, the
    // second the value, s the content type. Both streaming operators below have to keep it.
    QDBusObjectPath sitzung;
    QByteArray parameter;
    QByteArray wert;
    QString inhaltstyp;
};
Q_DECLARE_METATYPE(DBusGeheimnis)

QDBusArgument& operator<<(QDBusArgument& arg, const DBusGeheimnis& g)
{
    // Without the structure brackets the four fields would be sent as separate arguments instead
    // of one.
    arg.beginStructure();
    arg << g.sitzung << g.parameter << g.wert << g.inhaltstyp;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusGeheimnis& g)
{
    // The tests only send this type, but qDBusRegisterMetaType needs the reading operator as well.
    arg.beginStructure();
    arg >> g.sitzung >> g.parameter >> g.wert >> g.inhaltstyp;
    arg.endStructure();
    return arg;
}

namespace {

const QString dienst = QStringLiteral("org.freedesktop.secrets");
const QString pfad = QStringLiteral("/org/freedesktop/secrets");

// Items of a service as libsecret sees them, whoever stored them.
QList<QByteArray> etiketten(const QString& service)
{
    GHashTable* attribute = g_hash_table_new(g_str_hash, g_str_equal);
    // The hash table copies neither keys nor values, so these bytes need a name of their own that
    // lives until the search is done.
    const QByteArray name = service.toUtf8();
    g_hash_table_insert(attribute, const_cast<char*>("service"), const_cast<char*>(name.constData()));
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    // SECRET_SEARCH_ALL matters: without it the search stops at one match, and the checks for a
    // duplicate item could not fail. No schema is given, so items stored by other programs count
    // too.
    GList* items = secret_service_search_sync(s, nullptr, attribute, SECRET_SEARCH_ALL, nullptr, nullptr);
    QList<QByteArray> ergebnis;
    for (GList* l = items; l; l = l->next) {
        gchar* etikett = secret_item_get_label(static_cast<SecretItem*>(l->data));
        ergebnis << QByteArray(etikett);
        g_free(etikett);
    }
    // The list and its items belong to the caller, so each item is released together with the
    // list.
    g_list_free_full(items, g_object_unref);
    g_object_unref(s);
    g_hash_table_unref(attribute);
    return ergebnis;
}

// Locks the default collection for true and unlocks it for false. Returns whether that worked;
// without a default collection the result is false.
bool sammlungSperren(bool sperren)
{
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    SecretCollection* c
        = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    bool ok = false;
    if (c && sperren) {
        GList* objekte = g_list_append(nullptr, c);
        // The call returns the number of objects locked, so 1 is success for this list of one.
        ok = secret_service_lock_sync(s, objekte, nullptr, nullptr, nullptr) == 1;
        // Frees only the list; the collection keeps its reference until the end of the function.
        g_list_free(objekte);
    } else if (c) {
        // Unlocking normally asks the user; gnome-keyring takes the password directly.
        const QDBusObjectPath sammlung(QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(c))));
        QDBusMessage oeffnen = QDBusMessage::createMethodCall(
            dienst, pfad, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
        // The second argument has the D-Bus type variant, hence the QDBusVariant inside the
        // QVariant; a bare string would go out with the wrong signature.
        oeffnen << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const QDBusMessage sitzung = QDBusConnection::sessionBus().call(oeffnen);
        if (sitzung.type() == QDBusMessage::ReplyMessage) {
            // The reply holds the algorithm's output first and the session path second. An error
            // reply has no such path, so the type is checked before.
            DBusGeheimnis passwort {sitzung.arguments().at(1).value<QDBusObjectPath>(), {},
                qgetenv("VELODIKT_TEST_KEYRING_PASSWORD"), QStringLiteral("text/plain")};
            // This interface belongs to gnome-keyring alone; another Secret Service would answer
            // with an error and the function would return false.
            QDBusMessage entsperren = QDBusMessage::createMethodCall(dienst, pfad,
                QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                QStringLiteral("UnlockWithMasterPassword"));
            entsperren << QVariant::fromValue(sammlung) << QVariant::fromValue(passwort);
            const QDBusMessage antwort = QDBusConnection::sessionBus().call(entsperren);
            ok = antwort.type() == QDBusMessage::ReplyMessage;
            if (!ok)
                qWarning() << antwort.errorMessage();
        }
    }
    if (c)
        g_object_unref(c);
    g_object_unref(s);
    return ok;
}

} // namespace

// The tests work on two levels over the same keyring: KeychainHelper with strings, and
// LibsecretItems below it with bytes and status codes. initTestCase connects the two, and init
// gives every test a service name of its own. Qt Test runs the slots in the order of their
// declaration, so the test that locks the shared collection comes after the ones that need it
// open.
class TestLibsecretItems : public QObject {
    Q_OBJECT

    LibsecretItems m_items;
    int m_nummer = 0;
    QString m_service;

private Q_SLOTS:
    void initTestCase()
    {
        // The tests store items and lock the default collection, which must not happen to a user's
        // own keyring.
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES"),
            "run under scripts/start-test-services, which starts a private keyring");
        QVERIFY2(QDBusConnection::sessionBus().interface()->isServiceRegistered(dienst),
            "no Secret Service on the session bus");
        // Must be done before sammlungSperren sends the password structure; Qt cannot marshal an
        // unregistered type.
        qDBusRegisterMetaType<DBusGeheimnis>();
        KeychainHelper::setSpeicher(&m_items);
    }
    // The helper was given the address of a member, so it is cleared before this object goes away.
    void cleanupTestCase() { KeychainHelper::setSpeicher(nullptr); }

    void init()
    {
        // Process id and counter make the name unique: in process 4711 the first test uses
        // velodikt-test-4711-1. Items are not removed after a test, so this is what keeps the
        // tests apart.
        m_service = QStringLiteral("velodikt-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_nummer);
    }

    // A missing item reads as nullopt. A second save replaces the value, which the single
    // remaining label proves.
    void speichernLesenErsetzen()
    {
        QCOMPARE(KeychainHelper::read(m_service), std::nullopt);
        QVERIFY(KeychainHelper::save(QStringLiteral("sk-erster-Schlüssel"), m_service));
        QCOMPARE(KeychainHelper::read(m_service), QStringLiteral("sk-erster-Schlüssel"));
        QCOMPARE(etiketten(m_service), QList<QByteArray>({"Velodikt: " + m_service.toUtf8()}));

        QVERIFY(KeychainHelper::save(QStringLiteral("sk-zweiter"), m_service));
        QCOMPARE(KeychainHelper::read(m_service), QStringLiteral("sk-zweiter"));
        QCOMPARE(etiketten(m_service).size(), 1);
    }

    // An empty key is a stored value and reads back as an empty string, unlike a missing one.
    void leererWert()
    {
        QVERIFY(KeychainHelper::save(QString(), m_service));
        QCOMPARE(KeychainHelper::read(m_service), QString());
    }

    void keinUtf8()
    {
        // The length is given because the array contains a zero byte, at which a C string would
        // end. The item layer must return all four bytes unchanged, while the helper reports
        // nullopt for what is not UTF-8.
        const QByteArray roh("\xff\xfe\x00\x41", 4);
        QCOMPARE(m_items.add(m_service, roh), KeychainStatusCode::erfolg);
        QByteArray gelesen;
        QCOMPARE(m_items.copyMatching(m_service, gelesen), KeychainStatusCode::erfolg);
        QCOMPARE(gelesen, roh);
        QCOMPARE(KeychainHelper::read(m_service), std::nullopt);
    }

    // Adding never overwrites and updating never creates: the second add reports doppelt and
    // leaves the change to update.
    void statusCodes()
    {
        QByteArray daten;
        QCOMPARE(m_items.copyMatching(m_service, daten), KeychainStatusCode::nichtGefunden);
        QCOMPARE(m_items.update(m_service, "x"), KeychainStatusCode::nichtGefunden);
        QCOMPARE(m_items.remove(m_service), KeychainStatusCode::nichtGefunden);
        QCOMPARE(m_items.add(m_service, "eins"), KeychainStatusCode::erfolg);
        QCOMPARE(m_items.add(m_service, "zwei"), KeychainStatusCode::doppelt);
        QCOMPARE(m_items.update(m_service, "drei"), KeychainStatusCode::erfolg);
        QCOMPARE(m_items.copyMatching(m_service, daten), KeychainStatusCode::erfolg);
        QCOMPARE(daten, QByteArray("drei"));
        QCOMPARE(m_items.remove(m_service), KeychainStatusCode::erfolg);
        QCOMPARE(m_items.copyMatching(m_service, daten), KeychainStatusCode::nichtGefunden);
    }

    void vonSecretToolGespeichert()
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
            {QStringLiteral("store"), QStringLiteral("--label=von Hand"), QStringLiteral("service"), m_service});
        QVERIFY(tool.waitForStarted());
        tool.write("sk-von-hand");
        // secret-tool reads the secret up to the end of its input, so it would not finish while
        // the channel is open.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);

        QCOMPARE(KeychainHelper::read(m_service), QStringLiteral("sk-von-hand"));
        // Saving replaces that item instead of adding a second one.
        QVERIFY(KeychainHelper::save(QStringLiteral("sk-neu"), m_service));
        // The label from secret-tool is still there, so the existing item was updated; a newly
        // created one would be labelled with the Velodikt prefix.
        QCOMPARE(etiketten(m_service), QList<QByteArray>({"von Hand"}));
        QCOMPARE(KeychainHelper::read(m_service), QStringLiteral("sk-neu"));
    }

    // Last: it locks the keyring and unlocks it again.
    void gesperrtIstNichtNichtGefunden()
    {
        QVERIFY(KeychainHelper::save(QStringLiteral("sk-gesperrt"), m_service));
        QVERIFY(sammlungSperren(true));
        QByteArray daten;
        // Results are only collected while the keyring is locked. A failing check would leave the
        // function at once and the keyring locked.
        const KeychainStatus lesen = m_items.copyMatching(m_service, daten);
        // A different service name, so that the add cannot run into the existing item.
        const KeychainStatus anlegen = m_items.add(m_service + QStringLiteral("-neu"), "x");
        const KeychainStatus aendern = m_items.update(m_service, "y");
        // A save into the locked keyring fails and leaves the stored key as it was.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Keychain-Update fehlgeschlagen")));
        // Two messages are expected from one save: the update fails first and the attempt to write
        // does too. Qt Test also fails the test if an announced message does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Keychain-Write fehlgeschlagen")));
        const bool gespeichert = KeychainHelper::save(QStringLiteral("sk-neu"), m_service);
        QVERIFY(sammlungSperren(false));
        QVERIFY(!gespeichert);

        QCOMPARE(lesen, KeychainStatusCode::gesperrt);
        QCOMPARE(anlegen, KeychainStatusCode::gesperrt);
        QCOMPARE(aendern, KeychainStatusCode::gesperrt);
        QCOMPARE(KeychainHelper::read(m_service), QStringLiteral("sk-gesperrt"));
    }
};

QTEST_GUILESS_MAIN(TestLibsecretItems)
#include "tst_libsecretitems.moc"
