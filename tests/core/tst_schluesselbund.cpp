/*
 * Drives Schluesselbund against a fake SecretItems store and checks which calls reach the store
 * and in what order, what the caller gets back, and what is logged. A test prepares the fake with
 * stored items and queued failures, waits for the coroutine with QCoro::waitFor, then compares the
 * fake's call list and contents. init and cleanup wrap each test in a message handler that records
 * log lines, and a line holding the secret fails the test. The last two tests build their own
 * keyring, because they need a store that blocks or one that is destroyed early.
 */
#include "core/Schluesselbund.h"
#include "platform/fake/FakeSecretItems.h"

#include <QCoroTask>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <future>

using Fehlerliste = QList<SchluesselbundFehler>;
using E = SchluesselbundFehler;

namespace {

// A keyring that answers only when told to (a stalled daemon, a prompt nobody answers).
class HaengenderSpeicher final : public SecretItems {
public:
    // call_once lets both the test body and its scope guard call this; a second set_value on the
    // same promise would throw std::future_error.
    void freigeben()
    {
        std::call_once(m_einmal, [this] { m_los.set_value(); });
    }
    std::expected<std::optional<QByteArray>, SchluesselbundFehler> lesen(const QString&) override
    {
        // Blocks the calling thread itself, not just a coroutine, so each pending read occupies
        // one thread until freigeben.
        m_frei.wait();
        return std::nullopt;
    }
    std::expected<void, SchluesselbundFehler> schreiben(const QString&, const QByteArray&) override { return {}; }

private:
    std::promise<void> m_los;
    // Taken from m_los, so it must stay declared below it: members are initialised in declaration
    // order. It is shared because many reads wait for the one release.
    std::shared_future<void> m_frei = m_los.get_future().share();
    std::once_flag m_einmal;
};

// At namespace scope because a Qt message handler is a plain function without a context pointer.
QStringList gesehen;
QtMessageHandler vorheriger = nullptr;
void mitschreiben(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
{
    gesehen << text;
    // Passing the line on keeps QTest's own handler working, which matches lines against
    // ignoreMessage.
    vorheriger(typ, kontext, text);
}
} // namespace

class TestSchluesselbund : public QObject {
    Q_OBJECT

    FakeSecretItems m_geheimnisse;
    // Works on m_geheimnisse itself, so that member must be declared first and outlive it.
    Schluesselbund m_schluesselbund {m_geheimnisse};
    const QString geheim = QStringLiteral("sk-geheim-123");

private Q_SLOTS:
    void init()
    {
        // Assigning in place gives each test a fresh store while m_schluesselbund goes on using
        // the same object.
        m_geheimnisse = FakeSecretItems();
        gesehen.clear();
        vorheriger = qInstallMessageHandler(mitschreiben);
    }
    void cleanup()
    {
        // Restored before the check, because QVERIFY2 returns on failure. Were mitschreiben still
        // installed then, the next init would get it back as vorheriger and it would call itself
        // without end.
        qInstallMessageHandler(vorheriger);
        for (const QString& zeile : std::as_const(gesehen))
            QVERIFY2(!zeile.contains(geheim), qPrintable(zeile));
    }

    // Writing replaces the item in place or creates it, in one call, and never deletes the
    // stored one to make room: what cannot be written leaves the old value there.
    void saveAblauf_data()
    {
        QTest::addColumn<bool>("vorhanden");
        QTest::addColumn<Fehlerliste>("fehler"); // the failures of the calls, one after the other
        QTest::addColumn<bool>("ergebnis");
        QTest::addColumn<QStringList>("aufrufe");
        QTest::addColumn<QStringList>("log");
        const QString schreiben = QStringLiteral("schreiben velodikt-openai");
        const QString zurueck = QStringLiteral("lesen velodikt-openai"); // read back
        const QString writeLog = QStringLiteral("Schlüsselbund: Schreiben fehlgeschlagen (velodikt-openai): %1");
        QTest::newRow("existing item replaced in place")
            << true << Fehlerliste {} << true << QStringList {schreiben, zurueck} << QStringList {};
        QTest::newRow("missing item created")
            << false << Fehlerliste {} << true << QStringList {schreiben, zurueck} << QStringList {};
        // The one queued failure is used up by the write. The read back is expected all the same:
        // a failed write is still followed by a look at what is stored.
        QTest::newRow("locked: false, item unchanged")
            << true << Fehlerliste {E::gesperrt} << false << QStringList {schreiben, zurueck}
            << QStringList {writeLog.arg(QStringLiteral("gesperrt"))};
        QTest::newRow("service gone: false, nothing made")
            << false << Fehlerliste {E::nichtErreichbar} << false << QStringList {schreiben, zurueck}
            << QStringList {writeLog.arg(QStringLiteral("nicht erreichbar"))};
        QTest::newRow("refused: the item stays")
            << true << Fehlerliste {E::abgelehnt} << false << QStringList {schreiben, zurueck}
            << QStringList {writeLog.arg(QStringLiteral("abgelehnt"))};
    }
    void saveAblauf()
    {
        QFETCH(bool, vorhanden);
        QFETCH(Fehlerliste, fehler);
        QFETCH(bool, ergebnis);
        QFETCH(QStringList, aufrufe);
        QFETCH(QStringList, log);
        const QString service = QStringLiteral("velodikt-openai");
        const QByteArray alt = "sk-alt";
        if (vorhanden)
            m_geheimnisse.setItem(service, alt);
        for (const SchluesselbundFehler e : fehler)
            m_geheimnisse.failNext(e);
        // An announced line that never arrives fails the test too, so this checks that the error
        // is logged, not just tolerated.
        for (const QString& zeile : log)
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(zeile));

        // The secret comes first and the service second, the reverse of SecretItems::schreiben.
        // Both are QString here, so the compiler would not notice a swap.
        QCOMPARE(QCoro::waitFor(m_schluesselbund.schreiben(geheim, service)), ergebnis);
        QCOMPARE(m_geheimnisse.aufrufe(), aufrufe);
        if (ergebnis)
            QCOMPARE(m_geheimnisse.item(service), geheim.toUtf8());
        else if (vorhanden)
            QCOMPARE(m_geheimnisse.item(service), alt);
        else
            QCOMPARE(m_geheimnisse.item(service), std::nullopt);
    }

    void read_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("gespeichert");
        QTest::addColumn<std::optional<SchluesselbundFehler>>("status");
        QTest::addColumn<std::optional<QString>>("erwartet");
        QTest::addColumn<bool>("gesperrt");
        QTest::newRow("text") << std::optional(QByteArray("sk-ä")) << std::optional<SchluesselbundFehler>()
                              << std::optional(QStringLiteral("sk-ä")) << false;
        // An engaged optional with an empty string, unlike the nullopt of a missing item: a caller
        // can tell the two apart.
        QTest::newRow("empty is a value") << std::optional(QByteArray()) << std::optional<SchluesselbundFehler>()
                                          << std::optional(QString()) << false;
        QTest::newRow("blanks kept") << std::optional(QByteArray(" a\n")) << std::optional<SchluesselbundFehler>()
                                     << std::optional(QStringLiteral(" a\n")) << false;
        // Bytes 0xff and 0xfe occur nowhere in UTF-8, and 0xc3 in the next row opens a two-byte
        // character whose second byte is absent. Both must give no value instead of text with
        // replacement characters.
        QTest::newRow("not UTF-8") << std::optional(QByteArray("\xff\xfe\x41", 3))
                                   << std::optional<SchluesselbundFehler>() << std::optional<QString>() << false;
        QTest::newRow("cut UTF-8") << std::optional(QByteArray("\xc3", 1)) << std::optional<SchluesselbundFehler>()
                                   << std::optional<QString>() << false;
        QTest::newRow("missing") << std::optional<QByteArray>() << std::optional<SchluesselbundFehler>()
                                 << std::optional<QString>() << false;
        // gesperrt sets the flag, an unreachable service does not, and wert is nullopt for both:
        // wert alone does not tell why a read failed.
        QTest::newRow("locked") << std::optional(QByteArray("x")) << std::optional(E::gesperrt)
                                << std::optional<QString>() << true;
        QTest::newRow("service gone") << std::optional(QByteArray("x")) << std::optional(E::nichtErreichbar)
                                      << std::optional<QString>() << false;
    }
    void read()
    {
        QFETCH(std::optional<QByteArray>, gespeichert);
        QFETCH(std::optional<SchluesselbundFehler>, status);
        QFETCH(std::optional<QString>, erwartet);
        QFETCH(bool, gesperrt);
        if (gespeichert)
            m_geheimnisse.setItem(QStringLiteral("s"), *gespeichert);
        if (status)
            m_geheimnisse.failNext(*status);
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(QStringLiteral("s"))).wert, erwartet);
        // A queued failure serves one call, so the second read needs its own.
        if (status)
            m_geheimnisse.failNext(*status);
        const Schluesselbund::Lesung lesung = QCoro::waitFor(m_schluesselbund.lesen(QStringLiteral("s")));
        QCOMPARE(lesung.wert, erwartet);
        QCOMPARE(lesung.gesperrt, gesperrt);
        // Reads log nothing, not even in the failing and undecodable rows.
        QVERIFY(gesehen.isEmpty());
    }

    void saveDurchDenSpeicher()
    {
        const QString s = QStringLiteral("velodikt-gemini");
        QVERIFY(QCoro::waitFor(m_schluesselbund.schreiben(geheim, s)));
        QCOMPARE(
            m_geheimnisse.aufrufe(), QStringList({QStringLiteral("schreiben ") + s, QStringLiteral("lesen ") + s}));
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(s)).wert, geheim);

        m_geheimnisse.aufrufeVergessen();
        // An empty secret is written like any other value, not turned into a deletion, and reads
        // back as an empty string.
        QVERIFY(QCoro::waitFor(m_schluesselbund.schreiben(QString(), s)));
        QCOMPARE(
            m_geheimnisse.aufrufe(), QStringList({QStringLiteral("schreiben ") + s, QStringLiteral("lesen ") + s}));
        QCOMPARE(QCoro::waitFor(m_schluesselbund.lesen(s)).wert, QString());
    }

    // Keyring calls that hang take no thread from the shared pool: the clipboard reads of a
    // paste still run at once.
    void haengtNichtImGemeinsamenPool()
    {
        HaengenderSpeicher speicher;
        Schluesselbund bund(speicher);
        // If a check below returns early, this still releases the blocked reads, and does so
        // before bund and speicher are destroyed, as both are declared above it.
        const auto los = qScopeGuard([&] { speicher.freigeben(); });
        std::vector<QCoro::Task<Schluesselbund::Lesung>> lesungen;
        // Two more reads than the shared pool has threads, such as 10 for 8. If they ran there,
        // all 8 would block and the lambda below would stay queued until the time-out.
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount() + 2; ++i)
            lesungen.push_back(bund.lesen(QStringLiteral("velodikt-openai")));
        QFuture<int> anderes = QtConcurrent::run([] { return 42; });
        QTRY_VERIFY_WITH_TIMEOUT(anderes.isFinished(), 10000);
        speicher.freigeben();
        for (auto& lesung : lesungen)
            QCOMPARE(QCoro::waitFor(std::move(lesung)).wert, std::nullopt);
    }

    // A write still under way when the keyring goes neither reaches the destroyed store nor
    // crashes: it finished before, or it finds nothing.
    void aufgabeUeberlebtDenSchluesselbund()
    {
        auto items = std::make_unique<FakeSecretItems>();
        auto bund = std::make_unique<Schluesselbund>(*items);
        QCoro::Task<bool> gesichert = bund->schreiben(QStringLiteral("neu"), QStringLiteral("x"));
        // The keyring goes before the store it refers to, while the task may still be running.
        bund.reset();
        items.reset();
        // The result is not compared, since it depends on how far the write got; what counts is
        // that the wait ends.
        QCoro::waitFor(std::move(gesichert));
    }
};

QTEST_GUILESS_MAIN(TestSchluesselbund)
#include "tst_schluesselbund.moc"
