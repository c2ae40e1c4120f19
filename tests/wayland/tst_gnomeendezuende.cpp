// Dictation end to end on GNOME's Wayland (a headless mutter with Xwayland and GNOME's
// portal), as a GNOME user does it: no key reaches Velodikt, so a shortcut of the desktop
// runs `velodikt ptt toggle`; the user allows the remote control once when Velodikt
// starts; the words arrive in a native Wayland window through Xwayland's clipboard, and
// the clipboard is the user's again.
#include "Fernsteuerung.h"
#include "Tasteninjektor.h"
#include "TestFenster.h"
#include "VelodiktProzess.h"

#include <QProcess>
#include <QTest>

class TestGnomeEndeZuEnde : public QObject {
    Q_OBJECT

    AtspiBaum m_baum;
    std::unique_ptr<Tasteninjektor> m_injektor; // types for the user, allowed once too
    std::unique_ptr<Fenster> m_fenster;
    VelodiktProzess m_velodikt {R"({"sttEngine": "apple", "language": "en", "autoPaste": true})"};

    bool logHat(const QString& text, qsizetype anzahl = 1) { return m_velodikt.warten(text, anzahl, 20000); }
    static void abspielen(const QString& datei)
    {
        QProcess spieler;
        spieler.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), datei});
        QVERIFY(spieler.waitForFinished(15000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES")
                && qEnvironmentVariable("XDG_CURRENT_DESKTOP") == QStringLiteral("GNOME"),
            "über scripts/start-test-services --wayland=mutter starten");
        m_velodikt.umgebung(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velodikt.ausgabe.debug=true"));
        // The window first and active: after keys were typed mutter gives a new window no focus,
        // and when its question is answered the focus goes back to the window that had it.
        m_fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return m_fenster->hat(QStringLiteral("bereit")); }, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_baum.aktiv(m_fenster->pid()), 10000);
        m_injektor = std::make_unique<Tasteninjektor>(QStringLiteral("us"), [this] { fernsteuerungErlauben(m_baum); });
        QVERIFY(m_injektor->bereit());
        QTRY_VERIFY_WITH_TIMEOUT(m_baum.aktiv(m_fenster->pid()), 10000);
    }

    void diktatPerBefehl()
    {
        // What the user had copied before (a Wayland window copies after the user typed in it).
        QVERIFY2(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }),
            qPrintable(m_fenster->alles()));
        QVERIFY(m_fenster->befehl(QStringLiteral("kopieren")));
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();

        m_velodikt.starten();
        QVERIFY(logHat(QStringLiteral("Velodikt bereit")));
        QVERIFY(logHat(QStringLiteral("Wayland-Sitzung (GNOME) über Xwayland")));
        // Said at the start: no keys, and GNOME will ask.
        QVERIFY(logHat(QStringLiteral("GNOME meldet Velodikt keine Tasten")));
        QVERIFY(logHat(QStringLiteral("GNOME fragt einmal je Anmeldung")));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         fernsteuerungErlauben(m_baum);
                         return m_velodikt.log().contains(
                             QStringLiteral("Tasten senden über das Desktop-Portal erlaubt"));
                     },
                     20000),
            qPrintable(m_velodikt.log()));

        QTRY_VERIFY_WITH_TIMEOUT(m_baum.aktiv(m_fenster->pid()), 10000);
        QCOMPARE(m_velodikt.ptt({QStringLiteral("toggle")}), 0);
        QVERIFY(logHat(QStringLiteral("Recording started")));
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        QCOMPARE(m_velodikt.ptt({QStringLiteral("toggle")}), 0);
        QVERIFY2(QTest::qWaitFor(
                     [&] { return m_fenster->alles().mid(ab).contains(QStringLiteral("seven of hearts")); }, 30000),
            qPrintable(m_fenster->alles().mid(ab) + m_velodikt.log()));
        QVERIFY(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V")));

        // The clipboard is the user's again: the window pastes what was copied before.
        QVERIFY(logHat(QStringLiteral("Einfügen abgeschlossen")));
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype danach = m_fenster->alles().size();
        for (const QString& b :
            {QStringLiteral("druck Control_L"), QStringLiteral("tippe v"), QStringLiteral("los Control_L")})
            QVERIFY(m_injektor->befehl(b));
        QTRY_VERIFY2(m_fenster->alles().mid(danach).contains(QStringLiteral("text: vom Fenster")),
            qPrintable(m_fenster->alles().mid(danach)));
    }

    void cleanupTestCase()
    {
        m_velodikt.prozess().terminate();
        // Under the sanitizers the leak check at exit takes seconds of its own.
        QVERIFY(m_velodikt.prozess().waitForFinished(60000));
        m_fenster.reset();
        m_injektor.reset();
    }
};

QTEST_GUILESS_MAIN(TestGnomeEndeZuEnde)
#include "tst_gnomeendezuende.moc"
