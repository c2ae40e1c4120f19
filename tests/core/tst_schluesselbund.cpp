#include "core/Schluesselbund.h"
#include "platform/fake/FakeSecretItems.h"

#include <QCoroTask>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <future>

using Ergebnisse = QList<SchluesselbundErgebnis>;
using E = SchluesselbundErgebnis;

namespace {

// A keyring that answers only when told to (a stalled daemon, a prompt nobody answers).
class HaengenderSpeicher final : public SecretItems {
public:
    void freigeben()
    {
        std::call_once(m_einmal, [this] { m_los.set_value(); });
    }
    SchluesselbundErgebnis lesen(const QString&, QByteArray&) override
    {
        m_frei.wait();
        return SchluesselbundErgebnis::fehlt;
    }
    SchluesselbundErgebnis anlegen(const QString&, const QByteArray&) override { return SchluesselbundErgebnis::ok; }
    SchluesselbundErgebnis aendern(const QString&, const QByteArray&) override { return SchluesselbundErgebnis::ok; }
    SchluesselbundErgebnis loeschen(const QString&) override { return SchluesselbundErgebnis::ok; }

private:
    std::promise<void> m_los;
    std::shared_future<void> m_frei = m_los.get_future().share();
    std::once_flag m_einmal;
};

QStringList gesehen;
QtMessageHandler vorheriger = nullptr;
void mitschreiben(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
{
    gesehen << text;
    vorheriger(typ, kontext, text);
}
} // namespace

class TestSchluesselbund : public QObject {
    Q_OBJECT

    FakeSecretItems m_geheimnisse;
    Schluesselbund m_schluesselbund {m_geheimnisse};
    const QString geheim = QStringLiteral("sk-geheim-123");

private Q_SLOTS:
    void init()
    {
        m_geheimnisse = FakeSecretItems();
        gesehen.clear();
        vorheriger = qInstallMessageHandler(mitschreiben);
    }
    void cleanup()
    {
        qInstallMessageHandler(vorheriger);
        for (const QString& zeile : std::as_const(gesehen))
            QVERIFY2(!zeile.contains(geheim), qPrintable(zeile));
    }

    // Writing replaces the item in place or creates it, and never deletes the stored one to
    // make room: what cannot be written leaves the old value there.
    void saveAblauf_data()
    {
        QTest::addColumn<bool>("vorhanden");
        QTest::addColumn<Ergebnisse>("fehler"); // the answers of the calls, one after the other
        QTest::addColumn<bool>("ergebnis");
        QTest::addColumn<QStringList>("aufrufe");
        QTest::addColumn<QStringList>("log");
        const QString update = QStringLiteral("aendern velodikt-openai");
        const QString add = QStringLiteral("anlegen velodikt-openai");
        const QString updateLog
            = QStringLiteral("Schlüsselbund: Ändern fehlgeschlagen (velodikt-openai): gesperrt — versuche Neuanlage");
        const QString writeLog = QStringLiteral("Schlüsselbund: Schreiben fehlgeschlagen (velodikt-openai): %1");
        QTest::newRow("existing item replaced in place")
            << true << Ergebnisse {} << true << QStringList {update} << QStringList {};
        QTest::newRow("missing item created, nothing deleted")
            << false << Ergebnisse {} << true << QStringList {update, add} << QStringList {};
        QTest::newRow("aendern error, then created")
            << false << Ergebnisse {E::gesperrt} << true << QStringList {update, add} << QStringList {updateLog};
        QTest::newRow("duplicate: written in place once more")
            << true << Ergebnisse {E::fehlt} << true << QStringList {update, add, update} << QStringList {};
        QTest::newRow("duplicate, second update fails: false, item unchanged")
            << true << Ergebnisse {E::fehlt, E::schonDa, E::gesperrt} << false << QStringList {update, add, update}
            << QStringList {writeLog.arg(QStringLiteral("gesperrt"))};
        QTest::newRow("create fails: no retry")
            << false << Ergebnisse {E::fehlt, E::nichtErreichbar} << false << QStringList {update, add}
            << QStringList {writeLog.arg(QStringLiteral("nicht erreichbar"))};
        QTest::newRow("aendern and create fail: the item stays")
            << true << Ergebnisse {E::gesperrt, E::abgelehnt} << false << QStringList {update, add}
            << QStringList {updateLog, writeLog.arg(QStringLiteral("abgelehnt"))};
        QTest::newRow("aendern fails, item exists: false, item unchanged")
            << true << Ergebnisse {E::gesperrt, E::schonDa, E::gesperrt} << false << QStringList {update, add, update}
            << QStringList {updateLog, writeLog.arg(QStringLiteral("gesperrt"))};
    }
    void saveAblauf()
    {
        QFETCH(bool, vorhanden);
        QFETCH(Ergebnisse, fehler);
        QFETCH(bool, ergebnis);
        QFETCH(QStringList, aufrufe);
        QFETCH(QStringList, log);
        const QString service = QStringLiteral("velodikt-openai");
        const QByteArray alt = "sk-alt";
        if (vorhanden)
            m_geheimnisse.setItem(service, alt);
        for (const SchluesselbundErgebnis e : fehler)
            m_geheimnisse.failNext(e);
        for (const QString& zeile : log)
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(zeile));

        QCOMPARE(m_schluesselbund.save(geheim, service), ergebnis);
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
        QTest::addColumn<SchluesselbundErgebnis>("status");
        QTest::addColumn<std::optional<QString>>("erwartet");
        QTest::addColumn<bool>("gesperrt");
        QTest::newRow("text") << std::optional(QByteArray("sk-ä")) << E::ok << std::optional(QStringLiteral("sk-ä"))
                              << false;
        QTest::newRow("empty is a value") << std::optional(QByteArray()) << E::ok << std::optional(QString()) << false;
        QTest::newRow("blanks kept") << std::optional(QByteArray(" a\n")) << E::ok
                                     << std::optional(QStringLiteral(" a\n")) << false;
        QTest::newRow("not UTF-8") << std::optional(QByteArray("\xff\xfe\x41", 3)) << E::ok << std::optional<QString>()
                                   << false;
        QTest::newRow("cut UTF-8") << std::optional(QByteArray("\xc3", 1)) << E::ok << std::optional<QString>()
                                   << false;
        QTest::newRow("missing") << std::optional<QByteArray>() << E::ok << std::optional<QString>() << false;
        QTest::newRow("locked") << std::optional(QByteArray("x")) << SchluesselbundErgebnis::gesperrt
                                << std::optional<QString>() << true;
        QTest::newRow("service gone") << std::optional(QByteArray("x")) << SchluesselbundErgebnis::nichtErreichbar
                                      << std::optional<QString>() << false;
    }
    void read()
    {
        QFETCH(std::optional<QByteArray>, gespeichert);
        QFETCH(SchluesselbundErgebnis, status);
        QFETCH(std::optional<QString>, erwartet);
        QFETCH(bool, gesperrt);
        if (gespeichert)
            m_geheimnisse.setItem(QStringLiteral("s"), *gespeichert);
        if (status != E::ok)
            m_geheimnisse.failNext(status);
        QCOMPARE(m_schluesselbund.read(QStringLiteral("s")), erwartet);
        if (status != E::ok)
            m_geheimnisse.failNext(status);
        const Schluesselbund::Lesung lesung = m_schluesselbund.lies(QStringLiteral("s"));
        QCOMPARE(lesung.wert, erwartet);
        QCOMPARE(lesung.gesperrt, gesperrt);
        QVERIFY(gesehen.isEmpty());
    }

    void saveDurchDenSpeicher()
    {
        const QString s = QStringLiteral("velodikt-gemini");
        QVERIFY(m_schluesselbund.save(geheim, s));
        QCOMPARE(
            m_geheimnisse.aufrufe(), QStringList({QStringLiteral("aendern ") + s, QStringLiteral("anlegen ") + s}));
        QCOMPARE(m_schluesselbund.read(s), geheim);

        m_geheimnisse.aufrufeVergessen();
        QVERIFY(m_schluesselbund.save(QString(), s));
        QCOMPARE(m_geheimnisse.aufrufe(), QStringList({QStringLiteral("aendern ") + s}));
        QCOMPARE(m_schluesselbund.read(s), QString());
    }

    // Keyring calls that hang take no thread from the shared pool: the clipboard reads of a
    // paste still run at once.
    void haengtNichtImGemeinsamenPool()
    {
        HaengenderSpeicher speicher;
        Schluesselbund bund(speicher);
        const auto los = qScopeGuard([&] { speicher.freigeben(); });
        std::vector<QCoro::Task<std::optional<QString>>> lesungen;
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount() + 2; ++i)
            lesungen.push_back(bund.lesen(QStringLiteral("velodikt-openai")));
        QFuture<int> anderes = QtConcurrent::run([] { return 42; });
        QTRY_VERIFY_WITH_TIMEOUT(anderes.isFinished(), 10000);
        speicher.freigeben();
        for (auto& lesung : lesungen)
            QCOMPARE(QCoro::waitFor(std::move(lesung)), std::nullopt);
    }

    // A write still under way when the keyring goes neither reaches the destroyed store nor
    // crashes: it finished before, or it finds nothing.
    void aufgabeUeberlebtDenSchluesselbund()
    {
        auto items = std::make_unique<FakeSecretItems>();
        auto bund = std::make_unique<Schluesselbund>(*items);
        QCoro::Task<bool> gesichert = bund->sichern(QStringLiteral("neu"), QStringLiteral("x"));
        bund.reset();
        items.reset();
        QCoro::waitFor(std::move(gesichert));
    }
};

QTEST_GUILESS_MAIN(TestSchluesselbund)
#include "tst_schluesselbund.moc"
