// Push-to-talk and shortcuts through the desktop portal's global shortcuts on a real KWin
// with Plasma's portal, keys typed through the portal's remote desktop; and Velodikt's paste
// keys the same way.
#include "Tasteninjektor.h"
#include "TestFenster.h"
#include "platform/freedesktop/PortalEingabe.h"
#include "platform/freedesktop/PortalTastatur.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <linux/input-event-codes.h>

Q_DECLARE_METATYPE(ModifierEreignis)

class TestPortalTastatur : public QObject {
    Q_OBJECT

    // The seat's keyboard for the whole test (see tst_swaytastatur).
    std::unique_ptr<Tasteninjektor> m_injektor;
    std::unique_ptr<Fenster> m_fenster;
    // One session for the whole test, as Velodikt has: Plasma gives each shortcut's keys to
    // one session only.
    std::unique_ptr<PortalTastatur> m_tastatur;

    static bool belegungWaehlen(uint index)
    {
        QDBusMessage ruf = QDBusMessage::createMethodCall(QStringLiteral("org.kde.keyboard"),
            QStringLiteral("/Layouts"), QStringLiteral("org.kde.KeyboardLayouts"), QStringLiteral("setLayout"));
        ruf.setArguments({index});
        return QDBusConnection::sessionBus().call(ruf, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
    }
    static bool tasten(Tasteninjektor& injektor, const QStringList& druck)
    {
        for (const QString& t : druck)
            if (!injektor.befehl(QStringLiteral("druck ") + t))
                return false;
        for (auto it = druck.crbegin(); it != druck.crend(); ++it)
            if (!injektor.befehl(QStringLiteral("los ") + *it))
                return false;
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("XDG_CURRENT_DESKTOP") == QStringLiteral("KDE"),
            "über scripts/start-test-services --wayland=kwin starten");
        qRegisterMetaType<ModifierEreignis>();
        m_injektor = std::make_unique<Tasteninjektor>();
        QVERIFY(m_injektor->bereit());
        m_fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return m_fenster->hat(QStringLiteral("bereit")); }, 10000));
        m_tastatur = std::make_unique<PortalTastatur>(QDBusConnection::sessionBus());
        QVERIFY(m_tastatur->freigabeKannFehlen());
        QCOMPARE(m_tastatur->registrieren(Qt::Key_A, 1), KuerzelAnmeldung::ok);
        QCOMPARE(m_tastatur->registrieren(Qt::Key_P, 3), KuerzelAnmeldung::ok);
        QCOMPARE(m_tastatur->registrieren(Qt::Key_5, 9), KuerzelAnmeldung::unbekannteTaste);
        QTRY_COMPARE(m_tastatur->zustand(), PortalTastatur::Zustand::bereit);
    }

    // The desktop took the keys we proposed, as its settings name them.
    void belegung()
    {
        const auto belegung = m_tastatur->belegung();
        QCOMPARE(belegung.value(QStringLiteral("velo")), QStringLiteral("Meta+Space"));
        QCOMPARE(belegung.value(QStringLiteral("app")), QStringLiteral("Meta+Shift+Space"));
        QCOMPARE(belegung.value(QStringLiteral("strg-alt-a")), QStringLiteral("Ctrl+Alt+A"));
        QCOMPARE(belegung.value(QStringLiteral("strg-alt-p")), QStringLiteral("Ctrl+Alt+P"));
    }

    // Super+Space and Super+Shift+Space are held and let go, once each however long KWin
    // repeats them; Control+Alt with a letter runs a shortcut; on a German keyboard too.
    void tastenKommenAn_data()
    {
        QTest::addColumn<QString>("belegung");
        QTest::addColumn<uint>("index");
        QTest::newRow("us") << QStringLiteral("us") << 0u;
        QTest::newRow("de") << QStringLiteral("de") << 1u;
    }
    void tastenKommenAn()
    {
        QFETCH(QString, belegung);
        QFETCH(uint, index);
        QVERIFY(belegungWaehlen(index));
        std::unique_ptr<Tasteninjektor> eigener;
        if (belegung != QStringLiteral("us")) {
            eigener = std::make_unique<Tasteninjektor>(belegung);
            QVERIFY(eigener->bereit());
        }
        Tasteninjektor& injektor = eigener ? *eigener : *m_injektor;
        QSignalSpy modifier(m_tastatur.get(), &Tastatur::modifierGeaendert);
        QSignalSpy kuerzel(m_tastatur.get(), &Tastatur::kuerzelGedrueckt);

        QVERIFY(injektor.befehl(QStringLiteral("druck Super_L")));
        QVERIFY(injektor.befehl(QStringLiteral("druck space")));
        QTRY_COMPARE(modifier.size(), 1);
        QCOMPARE(modifier[0][0].value<ModifierEreignis>().taste, KEY_RIGHTALT);
        QVERIFY(modifier[0][0].value<ModifierEreignis>().unten);
        // Held past KWin's repeat delay (600 ms): the repeats are no new presses.
        QTest::qWait(1200);
        QCOMPARE(modifier.size(), 1);
        QVERIFY(injektor.befehl(QStringLiteral("los space")));
        QVERIFY(injektor.befehl(QStringLiteral("los Super_L")));
        QTRY_COMPARE(modifier.size(), 2);
        QCOMPARE(modifier[1][0].value<ModifierEreignis>().taste, KEY_RIGHTALT);
        QVERIFY(!modifier[1][0].value<ModifierEreignis>().unten);

        QVERIFY(tasten(injektor, {QStringLiteral("Super_L"), QStringLiteral("Shift_L"), QStringLiteral("space")}));
        QTRY_COMPARE(modifier.size(), 4);
        QCOMPARE(modifier[2][0].value<ModifierEreignis>().taste, KEY_RIGHTMETA);
        QVERIFY(modifier[2][0].value<ModifierEreignis>().unten);
        QVERIFY(!modifier[3][0].value<ModifierEreignis>().unten);

        QVERIFY(tasten(injektor, {QStringLiteral("Control_L"), QStringLiteral("Alt_L"), QStringLiteral("p")}));
        QVERIFY(tasten(injektor, {QStringLiteral("Control_L"), QStringLiteral("Alt_L"), QStringLiteral("a")}));
        QTRY_COMPARE(kuerzel.size(), 2);
        QCOMPARE(kuerzel[0][0].toInt(), 3);
        QCOMPARE(kuerzel[1][0].toInt(), 1);
        QCOMPARE(modifier.size(), 4);
        QVERIFY(belegungWaehlen(0));
    }

    // A shortcut registered after the start works; one given back is the applications'
    // again; push-to-talk goes on.
    void spaeterAngemeldetUndFreigegeben()
    {
        QSignalSpy kuerzel(m_tastatur.get(), &Tastatur::kuerzelGedrueckt);
        QSignalSpy modifier(m_tastatur.get(), &Tastatur::modifierGeaendert);
        QCOMPARE(m_tastatur->registrieren(Qt::Key_E, 2), KuerzelAnmeldung::ok);
        m_tastatur->freigeben(1);
        QTRY_VERIFY(m_tastatur->zustand() == PortalTastatur::Zustand::bereit
            && m_tastatur->belegung().contains(QStringLiteral("strg-alt-e"))
            && !m_tastatur->belegung().contains(QStringLiteral("strg-alt-a")));
        QCOMPARE(m_tastatur->belegung().value(QStringLiteral("strg-alt-e")), QStringLiteral("Ctrl+Alt+E"));
        QCOMPARE(m_tastatur->belegung().value(QStringLiteral("velo")), QStringLiteral("Meta+Space"));

        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();
        QVERIFY(tasten(*m_injektor, {QStringLiteral("Control_L"), QStringLiteral("Alt_L"), QStringLiteral("a")}));
        QTRY_VERIFY2(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl+alt A")),
            qPrintable(m_fenster->alles().mid(ab)));
        QVERIFY(tasten(*m_injektor, {QStringLiteral("Control_L"), QStringLiteral("Alt_L"), QStringLiteral("e")}));
        QTRY_COMPARE(kuerzel.size(), 1);
        QCOMPARE(kuerzel[0][0].toInt(), 2);
        QVERIFY(tasten(*m_injektor, {QStringLiteral("Super_L"), QStringLiteral("space")}));
        QTRY_COMPARE(modifier.size(), 2);

        QCOMPARE(m_tastatur->registrieren(Qt::Key_A, 1), KuerzelAnmeldung::ok);
        QTRY_VERIFY(m_tastatur->zustand() == PortalTastatur::Zustand::bereit
            && m_tastatur->belegung().contains(QStringLiteral("strg-alt-a")));
    }

    // Alt Gr types on a German keyboard: "@" reaches the window, and nothing dictates.
    void altGrBleibtZumTippen()
    {
        QVERIFY(belegungWaehlen(1));
        Tasteninjektor de(QStringLiteral("de"));
        QVERIFY(de.bereit());
        QSignalSpy modifier(m_tastatur.get(), &Tastatur::modifierGeaendert);
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();
        QVERIFY(tasten(de, {QStringLiteral("ISO_Level3_Shift"), QStringLiteral("q")}));
        QTRY_VERIFY2(
            m_fenster->alles().mid(ab).contains(QStringLiteral("text: @")), qPrintable(m_fenster->alles().mid(ab)));
        QCOMPARE(modifier.size(), 0);
        QVERIFY(belegungWaehlen(0));
    }

    // Velodikt's paste keys: Ctrl+V, and Ctrl+Shift+V for terminals.
    void einfuegeTasten()
    {
        PortalEingabe eingabe(QDBusConnection::sessionBus());
        // Keys go once the session is there, not before.
        QTRY_COMPARE(eingabe.zustand(), PortalEingabe::Zustand::bereit);
        QVERIFY(eingabe.verfuegbar());
        const qsizetype ab = m_fenster->alles().size();
        eingabe.kuerzel(KEY_V, false);
        QTRY_VERIFY2(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V")),
            qPrintable(m_fenster->alles().mid(ab)));
        eingabe.kuerzel(KEY_V, true);
        QTRY_VERIFY2(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V\ntaste: ctrl+shift V")),
            qPrintable(m_fenster->alles().mid(ab)));
        // Shift and Control are let go before the session ends, or they stay held.
        QTRY_VERIFY(!eingabe.tastenUnterwegs());
    }

    void cleanupTestCase()
    {
        m_tastatur.reset();
        m_fenster.reset();
        m_injektor.reset();
    }
};

QTEST_GUILESS_MAIN(TestPortalTastatur)
#include "tst_portaltastatur.moc"
