// Following the focus on the accessibility bus, against a real bus daemon: a bus that comes
// up late (at login, on a busy machine) is found when it does.
#include "LogMitschnitt.h"
#include "platform/linux/AtspiFokus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestAtspiFokus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void busKommtSpaeter()
    {
        QTemporaryDir ordner;
        const QString adresse = QStringLiteral("unix:path=") + ordner.filePath(QStringLiteral("a11y-bus"));
        qputenv("AT_SPI_BUS_ADDRESS", adresse.toLocal8Bit());
        LogMitschnitt log;
        AtspiFokus fokus;
        QTRY_VERIFY(!log.von(QStringLiteral("velodikt.ausgabe")).isEmpty());
        QVERIFY(!fokus.verbunden());

        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + adresse});
        QVERIFY(bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(fokus.verbunden(), 20000);
        // Said once, not at every try.
        QCOMPARE(log.von(QStringLiteral("velodikt.ausgabe")).filter(QStringLiteral("nicht erreichbar")).size(), 1);
        bus.terminate();
        bus.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestAtspiFokus)
#include "tst_atspifokus.moc"
