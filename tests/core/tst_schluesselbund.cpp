#include "core/Schluesselbund.h"
#include "platform/fake/FakeSecretItems.h"

#include <QTest>

using Ergebnisse = QList<SchluesselbundErgebnis>;
using E = SchluesselbundErgebnis;

namespace {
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

    FakeSecretItems m_schluesselbund;
    const QString geheim = QStringLiteral("sk-geheim-123");

private Q_SLOTS:
    void init()
    {
        m_schluesselbund = FakeSecretItems();
        Schluesselbund::setSpeicher(&m_schluesselbund);
        gesehen.clear();
        vorheriger = qInstallMessageHandler(mitschreiben);
    }
    void cleanup()
    {
        qInstallMessageHandler(vorheriger);
        for (const QString& zeile : std::as_const(gesehen))
            QVERIFY2(!zeile.contains(geheim), qPrintable(zeile));
        Schluesselbund::setSpeicher(nullptr);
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
            m_schluesselbund.setItem(service, alt);
        for (const SchluesselbundErgebnis e : fehler)
            m_schluesselbund.failNext(e);
        for (const QString& zeile : log)
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(zeile));

        QCOMPARE(Schluesselbund::save(geheim, service), ergebnis);
        QCOMPARE(m_schluesselbund.aufrufe(), aufrufe);
        if (ergebnis)
            QCOMPARE(m_schluesselbund.item(service), geheim.toUtf8());
        else if (vorhanden)
            QCOMPARE(m_schluesselbund.item(service), alt);
        else
            QCOMPARE(m_schluesselbund.item(service), std::nullopt);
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
            m_schluesselbund.setItem(QStringLiteral("s"), *gespeichert);
        if (status != E::ok)
            m_schluesselbund.failNext(status);
        QCOMPARE(Schluesselbund::read(QStringLiteral("s")), erwartet);
        if (status != E::ok)
            m_schluesselbund.failNext(status);
        const Schluesselbund::Lesung lesung = Schluesselbund::lies(QStringLiteral("s"));
        QCOMPARE(lesung.wert, erwartet);
        QCOMPARE(lesung.gesperrt, gesperrt);
        QVERIFY(gesehen.isEmpty());
    }

    void saveDurchDenSpeicher()
    {
        const QString s = QStringLiteral("velodikt-gemini");
        QVERIFY(Schluesselbund::save(geheim, s));
        QCOMPARE(
            m_schluesselbund.aufrufe(), QStringList({QStringLiteral("aendern ") + s, QStringLiteral("anlegen ") + s}));
        QCOMPARE(Schluesselbund::read(s), geheim);

        m_schluesselbund.aufrufeVergessen();
        QVERIFY(Schluesselbund::save(QString(), s));
        QCOMPARE(m_schluesselbund.aufrufe(), QStringList({QStringLiteral("aendern ") + s}));
        QCOMPARE(Schluesselbund::read(s), QString());
    }

    void ohneSpeicher()
    {
        Schluesselbund::setSpeicher(nullptr);
        QTest::ignoreMessage(QtCriticalMsg, "Schlüsselbund: Schreiben fehlgeschlagen (x): kein Schlüsselbund");
        QVERIFY(!Schluesselbund::save(geheim, QStringLiteral("x")));
        QCOMPARE(Schluesselbund::read(QStringLiteral("x")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSchluesselbund)
#include "tst_schluesselbund.moc"
