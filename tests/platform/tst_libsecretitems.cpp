// Runs against the real Secret Service (gnome-keyring) that scripts/start-test-services
// starts on a private session bus; fails when it is not there.
#include "TestSchluesselbund.h"
#include "core/Schluesselbund.h"
#include "platform/linux/LibsecretItems.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <libsecret/secret.h>

namespace {

// Items of a service as libsecret sees them, whoever stored them.
QList<QByteArray> etiketten(const QString& service)
{
    // Created without free functions, the table only borrows its strings, so `name` must stay
    // alive until the search is done.
    GHashTable* attribute = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray name = service.toUtf8();
    g_hash_table_insert(attribute, const_cast<char*>("service"), const_cast<char*>(name.constData()));
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    // No schema is given, so the attribute alone decides what matches. SECRET_SEARCH_ALL matters:
    // the default returns just the first match, and a duplicate item would then still count as
    // one.
    GList* items = secret_service_search_sync(s, nullptr, attribute, SECRET_SEARCH_ALL, nullptr, nullptr);
    QList<QByteArray> ergebnis;
    for (GList* l = items; l; l = l->next) {
        // The label is a fresh copy owned by the caller. QByteArray copies it again, so it can be
        // freed at once.
        gchar* etikett = secret_item_get_label(static_cast<SecretItem*>(l->data));
        ergebnis << QByteArray(etikett);
        g_free(etikett);
    }
    // The search hands over both the list and a reference to each item, so both are released here.
    g_list_free_full(items, g_object_unref);
    g_object_unref(s);
    g_hash_table_unref(attribute);
    return ergebnis;
}

} // namespace

// Tests two layers on the same items: m_items works on raw bytes and reports errors,
// m_schluesselbund sits on top and works with text. Each test gets its own service name from
// init(), which keeps them apart because nothing is deleted in between.
class TestLibsecretItems : public QObject {
    Q_OBJECT

    LibsecretItems m_items;
    // Built from m_items, so it has to be declared after it: members are initialised in order of
    // declaration.
    Schluesselbund m_schluesselbund {m_items};
    int m_nummer = 0;
    QString m_service;

private Q_SLOTS:
    // If a check fails here, Qt Test runs none of the tests. The variable is checked first so that
    // nothing is written to the keyring of a normal session.
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES"),
            "run under scripts/start-test-services, which starts a private keyring");
        QVERIFY2(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")),
            "no Secret Service on the session bus");
    }

    // Qt Test calls this before each test. In process 4711 the third test gets
    // "velodikt-test-4711-3"; the process number separates runs that share a keyring.
    void init()
    {
        m_service = QStringLiteral("velodikt-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_nummer);
    }

    void speichernLesenErsetzen()
    {
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, std::nullopt);
        QVERIFY(QCoro::waitFor(m_schluesselbund.schreiben(QStringLiteral("sk-erster-Schlüssel"), m_service)));
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, QStringLiteral("sk-erster-Schlüssel"));
        // Comparing the whole list checks two things: there is exactly one item, and its label is
        // made from the service name.
        QCOMPARE(etiketten(m_service), QList<QByteArray>({"Velodikt: " + m_service.toUtf8()}));

        QVERIFY(QCoro::waitFor(m_schluesselbund.schreiben(QStringLiteral("sk-zweiter"), m_service)));
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, QStringLiteral("sk-zweiter"));
        QCOMPARE(etiketten(m_service).size(), 1);
    }

    void leererWert()
    {
        QVERIFY(QCoro::waitFor(m_schluesselbund.schreiben(QString(), m_service)));
        // A stored empty text comes back as a value, unlike the std::nullopt that an unknown
        // service gives.
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, QString());
    }

    void keinUtf8()
    {
        // The length is passed explicitly because the third byte is zero; without it QByteArray
        // would stop after two bytes.
        const QByteArray roh("\xff\xfe\x00\x41", 4);
        QVERIFY(m_items.schreiben(m_service, roh));
        const auto gelesen = m_items.lesen(m_service);
        QVERIFY(gelesen);
        QCOMPARE(*gelesen, std::optional(roh));
        // The same bytes are no valid UTF-8, so the text layer reports no value instead of a
        // garbled one.
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, std::nullopt);
    }

    // One write creates the item and later replaces its data in place: still one item.
    void lesenUndSchreiben()
    {
        using Gelesen = std::expected<std::optional<QByteArray>, SchluesselbundFehler>;
        // Nothing stored is a successful read without a value, not an error.
        QCOMPARE(m_items.lesen(m_service), Gelesen(std::nullopt));
        QVERIFY(m_items.schreiben(m_service, "eins"));
        QCOMPARE(m_items.lesen(m_service), Gelesen(QByteArray("eins")));
        QVERIFY(m_items.schreiben(m_service, "zwei"));
        QCOMPARE(m_items.lesen(m_service), Gelesen(QByteArray("zwei")));
        QCOMPARE(etiketten(m_service).size(), 1);
    }

    void vonSecretToolGespeichert()
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
            {QStringLiteral("store"), QStringLiteral("--label=von Hand"), QStringLiteral("service"), m_service});
        QVERIFY(tool.waitForStarted());
        tool.write("sk-von-hand");
        // secret-tool reads the secret from standard input up to its end; without closing the
        // channel it would keep waiting.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);

        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, QStringLiteral("sk-von-hand"));
        // Saving replaces that item instead of adding a second one.
        QVERIFY(QCoro::waitFor(m_schluesselbund.schreiben(QStringLiteral("sk-neu"), m_service)));
        // The label given by hand survives, so the write changed the existing item and did not
        // create one labelled "Velodikt: …".
        QCOMPARE(etiketten(m_service), QList<QByteArray>({"von Hand"}));
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, QStringLiteral("sk-neu"));
    }

    // Last: it locks the keyring and unlocks it again.
    void gesperrtIstNichtNichtGefunden()
    {
        QVERIFY(QCoro::waitFor(m_schluesselbund.schreiben(QStringLiteral("sk-gesperrt"), m_service)));
        QVERIFY(TestSchluesselbund::sperren());
        // The results are only collected while the keyring is locked and checked after unlocking.
        // A failing QVERIFY returns at once and would leave the keyring locked.
        const auto lesen = m_items.lesen(m_service);
        // No item has this name, so this takes the path that creates one; the next call takes the
        // path that changes an existing one.
        const auto anlegen = m_items.schreiben(m_service + QStringLiteral("-neu"), "x");
        const auto aendern = m_items.schreiben(m_service, "y");
        const Schluesselbund::Lesung lesung = QCoro::waitFor(m_schluesselbund.lesen(m_service));
        // A save into the locked keyring fails and leaves the stored key as it was.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Schlüsselbund: Schreiben fehlgeschlagen")));
        // The message announced above must really be logged during this call, or the test fails.
        const bool gespeichert = QCoro::waitFor(m_schluesselbund.schreiben(QStringLiteral("sk-neu"), m_service));
        QVERIFY(TestSchluesselbund::entsperren());
        QVERIFY(!gespeichert);

        QVERIFY(!lesen && !anlegen && !aendern);
        QCOMPARE(lesen.error(), SchluesselbundFehler::gesperrt);
        QCOMPARE(anlegen.error(), SchluesselbundFehler::gesperrt);
        QCOMPARE(aendern.error(), SchluesselbundFehler::gesperrt);
        // `wert` is empty for a locked keyring as well as for an unknown service; only this flag
        // tells them apart.
        QVERIFY(lesung.gesperrt);
        QCOMPARE(lesung.wert, std::nullopt);
        // Neither "y" nor "sk-neu" got through: the value from before the lock is still there.
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(m_service)).wert, QStringLiteral("sk-gesperrt"));
    }
};

QTEST_GUILESS_MAIN(TestLibsecretItems)
#include "tst_libsecretitems.moc"
