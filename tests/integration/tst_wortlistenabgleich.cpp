// The word list on two (then three) computers: Velodikt processes with settings of their
// own and one shared sync folder. A word taken from the overview on one computer is in the
// other's list within two seconds; a computer's first start takes the shared list; a
// computer with a list of its own merges both.
#include "AtspiBaum.h"
#include "VelodiktProzess.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString wortliste(VelodiktProzess& p)
{
    QFile f(p.datei(QStringLiteral("config/velodikt/defaults.json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("vocabulary")).toString();
}

} // namespace

class TestWortlistenAbgleich : public QObject {
    Q_OBJECT

    AtspiBaum m_atspi;
    QTemporaryDir m_geteilt;

    QByteArray einstellungen(const QString& weiteres = {}) const
    {
        return QStringLiteral(R"({"wortlisteOrdner": "%1"%2})").arg(m_geteilt.path(), weiteres).toUtf8();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "über scripts/start-test-services starten");
    }

    void zweiComputer()
    {
        VelodiktProzess erster(
            einstellungen(QStringLiteral(R"(, "vocabulary": "Aufmaß, Zarge", "wortVorschlaege": ["Ostkamp"])")));
        erster.starten();
        QVERIFY2(erster.warten(QStringLiteral("Wortliste nach Sync-Ordner hochgeladen")), qPrintable(erster.log()));

        // A computer with no list of its own takes the shared one.
        VelodiktProzess zweiter(einstellungen());
        zweiter.starten();
        QVERIFY2(
            zweiter.warten(QStringLiteral("Wortliste mit Sync-Ordner zusammengeführt")), qPrintable(zweiter.log()));
        QTRY_COMPARE(wortliste(zweiter), QStringLiteral("Aufmaß, Zarge"));

        // The suggestion is taken in the first computer's overview.
        QProcess uebersicht;
        uebersicht.setProcessEnvironment(erster.prozess().processEnvironment());
        uebersicht.start(QStringLiteral(VELODIKT_BINARY), QStringList());
        QVERIFY(uebersicht.waitForFinished(10000));
        std::optional<AtspiBaum::Knoten> app;
        QVERIFY(QTest::qWaitFor(
            [&] { return (app = m_atspi.anwendung(erster.prozess().processId())).has_value(); }, 15000));
        std::optional<AtspiBaum::Knoten> uebernehmen;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (uebernehmen = m_atspi.finden(*app, QStringLiteral("push button"), QStringLiteral("Übernehmen")))
                    .has_value();
            },
            15000));
        QVERIFY(m_atspi.druecken(*uebernehmen));
        QTRY_COMPARE(wortliste(erster), QStringLiteral("Aufmaß, Zarge, Ostkamp"));
        QElapsedTimer uhr;
        uhr.start();
        QTRY_COMPARE_WITH_TIMEOUT(wortliste(zweiter), QStringLiteral("Aufmaß, Zarge, Ostkamp"), 2000);
        qInfo() << "Im anderen Computer nach" << uhr.elapsed() << "ms";
        QVERIFY(zweiter.warten(QStringLiteral("Wortliste aus Sync-Ordner übernommen")));

        // A third computer with a list of its own: both merged, and shared with the others.
        VelodiktProzess dritter(einstellungen(QStringLiteral(R"(, "vocabulary": "Laibung, zarge")")));
        dritter.starten();
        QVERIFY2(
            dritter.warten(QStringLiteral("Wortliste mit Sync-Ordner zusammengeführt")), qPrintable(dritter.log()));
        const QString alle = QStringLiteral("Laibung, zarge, Aufmaß, Ostkamp");
        QTRY_COMPARE(wortliste(dritter), alle);
        QTRY_COMPARE_WITH_TIMEOUT(wortliste(erster), alle, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(wortliste(zweiter), alle, 2000);
    }
};

QTEST_MAIN(TestWortlistenAbgleich)
#include "tst_wortlistenabgleich.moc"
