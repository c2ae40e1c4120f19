// Dictation end to end, as a user does it: Velodikt runs as its own process, a window has
// the focus, right Alt is held while a recording plays into the fake microphone, and
// the recognised words arrive in that window; the clipboard holds its old contents again.
#include "TestFenster.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

class TestEndeZuEnde : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_velodikt;
    QString m_log;

    bool logHat(const QString& text)
    {
        return QTest::qWaitFor(
            [&] {
                m_log += QString::fromUtf8(m_velodikt.readAllStandardError());
                return m_log.contains(text);
            },
            20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "über scripts/start-test-services starten");
        // The user's settings: on-device recognition in English.
        QDir(m_home.path()).mkpath(QStringLiteral("config/velodikt"));
        QFile einstellungen(m_home.filePath(QStringLiteral("config/velodikt/defaults.json")));
        QVERIFY(einstellungen.open(QIODevice::WriteOnly));
        einstellungen.write(R"({"sttEngine": "apple", "language": "en", "autoPaste": true})");
    }

    void diktatLandetImFenster()
    {
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")); }, 10000));

        // What the user had copied before.
        auto* vorher = new QMimeData;
        vorher->setText(QStringLiteral("vorher kopiert"));
        vorher->setHtml(QStringLiteral("<b>vorher kopiert</b>"));
        QGuiApplication::clipboard()->setMimeData(vorher);

        // Started the way a user starts it, in a session of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_velodikt.setProcessEnvironment(env);
        m_velodikt.start(QStringLiteral(VELODIKT_BINARY), QStringList());
        QVERIFY(logHat(QStringLiteral("Velodikt bereit")));

        XTestEingabe::taste(XK_Alt_R, true);
        QVERIFY(logHat(QStringLiteral("Recording started")));
        QTest::qWait(300);
        QProcess spieler;
        spieler.start(QStringLiteral("paplay"),
            {QStringLiteral("-d"), QStringLiteral("micfeed"),
                QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav")});
        QVERIFY(spieler.waitForFinished(15000));
        QTest::qWait(400);
        XTestEingabe::taste(XK_Alt_R, false);

        // What went through the sound server is close to, not exactly, the recording.
        const bool angekommen = QTest::qWaitFor(
            [&] {
                return fenster.alles().contains(QStringLiteral("eight of spades"))
                    && fenster.alles().contains(QStringLiteral("seven of hearts"));
            },
            30000);
        m_log += QString::fromUtf8(m_velodikt.readAllStandardError());
        if (!angekommen)
            qWarning().noquote() << fenster.alles() << m_log
                                 << "Zwischenablage:" << QGuiApplication::clipboard()->text();
        QVERIFY(angekommen);
        QVERIFY(fenster.hat(QStringLiteral("taste: ctrl V")));

        // Half a second later the clipboard is the user's again, with both of its types.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("vorher kopiert"), 5000);
        // This process learns of the owner's change a moment later than the text.
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
        QVERIFY(QGuiApplication::clipboard()->mimeData()->html().contains(QStringLiteral("<b>vorher kopiert</b>")));
    }

    void cleanupTestCase()
    {
        m_velodikt.terminate();
        QVERIFY(m_velodikt.waitForFinished(5000));
        QCOMPARE(m_velodikt.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_velodikt.exitCode(), 0);
    }
};

QTEST_MAIN(TestEndeZuEnde)
#include "tst_endezuende.moc"
