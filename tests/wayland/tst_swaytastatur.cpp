// Push-to-talk and shortcuts on a real sway, keys typed through a virtual keyboard; and
// Velodikt's own virtual keyboard typing into a native Wayland window.
#include "Tasteninjektor.h"
#include "TestFenster.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayTastatur.h"
#include "platform/wayland/VirtuelleTastatur.h"
#include "platform/wayland/WaylandVerbindung.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <linux/input-event-codes.h>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ModifierEreignis)

class TestSwayTastatur : public QObject {
    Q_OBJECT

    // The seat's keyboard for the whole test: without one, sway gives windows no keyboard
    // focus, and a keyboard that appears later does not get it for them.
    std::unique_ptr<Tasteninjektor> m_injektor;
    std::unique_ptr<Fenster> m_fenster;

    // Everything sway was asked before has been done once an answer to this arrives.
    static bool swayFertig(SwayIpc& ipc)
    {
        bool beantwortet = false;
        ipc.anfrage(SwayIpc::befehl, "nop", [&](const QJsonDocument&) { beantwortet = true; });
        return QTest::qWaitFor([&] { return beantwortet; }, 10000);
    }

    // Whether sway has given the test window the keyboard focus.
    bool fensterHatFokus(SwayIpc& ipc)
    {
        const qint64 pid = m_fenster->pid();
        std::optional<bool> fokus;
        ipc.anfrage(SwayIpc::baum, "", [&](const QJsonDocument& baum) {
            const std::function<bool(const QJsonObject&)> suchen = [&](const QJsonObject& knoten) {
                if (knoten.value(QStringLiteral("pid")).toInteger() == pid)
                    return knoten.value(QStringLiteral("focused")).toBool();
                for (const QString& art : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
                    for (const QJsonValue& kind : knoten.value(art).toArray())
                        if (suchen(kind.toObject()))
                            return true;
                return false;
            };
            fokus = suchen(baum.object());
        });
        return QTest::qWaitFor([&] { return fokus.has_value(); }, 5000) && *fokus;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "über scripts/start-test-services --wayland=sway starten");
        qRegisterMetaType<ModifierEreignis>();
        m_injektor = std::make_unique<Tasteninjektor>();
        QVERIFY(m_injektor->bereit());
        m_fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return m_fenster->hat(QStringLiteral("bereit")); }, 10000));
    }

    // Right Control and right Super are held and let go; Control+Alt with a letter runs a
    // shortcut; on a German keyboard too.
    void tastenKommenAn_data()
    {
        QTest::addColumn<QString>("belegung");
        QTest::newRow("us") << QStringLiteral("us");
        QTest::newRow("de") << QStringLiteral("de");
    }
    void tastenKommenAn()
    {
        QFETCH(QString, belegung);
        SwayIpc ipc(qEnvironmentVariable("SWAYSOCK"));
        SwayTastatur tastatur(ipc);
        QCOMPARE(tastatur.registrieren(Qt::Key_A, 1), KuerzelAnmeldung::ok);
        QCOMPARE(tastatur.registrieren(Qt::Key_P, 3), KuerzelAnmeldung::ok);
        QSignalSpy modifier(&tastatur, &Tastatur::modifierGeaendert);
        QSignalSpy kuerzel(&tastatur, &Tastatur::kuerzelGedrueckt);
        QVERIFY(swayFertig(ipc));
        // A German keyboard beside the seat's.
        std::unique_ptr<Tasteninjektor> de;
        if (belegung != QStringLiteral("us")) {
            de = std::make_unique<Tasteninjektor>(belegung);
            QVERIFY(de->bereit());
        }
        Tasteninjektor& injektor = de ? *de : *m_injektor;

        QVERIFY(injektor.befehl(QStringLiteral("druck Control_R")));
        QTRY_COMPARE(modifier.size(), 1);
        QCOMPARE(modifier[0][0].value<ModifierEreignis>().taste, KEY_RIGHTALT);
        QVERIFY(modifier[0][0].value<ModifierEreignis>().unten);
        QVERIFY(injektor.befehl(QStringLiteral("los Control_R")));
        QTRY_COMPARE(modifier.size(), 2);
        QCOMPARE(modifier[1][0].value<ModifierEreignis>().taste, KEY_RIGHTALT);
        QVERIFY(!modifier[1][0].value<ModifierEreignis>().unten);

        QVERIFY(injektor.befehl(QStringLiteral("druck Super_R")));
        QVERIFY(injektor.befehl(QStringLiteral("los Super_R")));
        QTRY_COMPARE(modifier.size(), 4);
        QCOMPARE(modifier[2][0].value<ModifierEreignis>().taste, KEY_RIGHTMETA);
        QVERIFY(modifier[2][0].value<ModifierEreignis>().unten);
        QVERIFY(!modifier[3][0].value<ModifierEreignis>().unten);

        for (const QString& taste : {QStringLiteral("Control_L"), QStringLiteral("Alt_L")})
            QVERIFY(injektor.befehl(QStringLiteral("druck ") + taste));
        QVERIFY(injektor.tippen(QStringLiteral("p")));
        QVERIFY(injektor.tippen(QStringLiteral("a")));
        for (const QString& taste : {QStringLiteral("Alt_L"), QStringLiteral("Control_L")})
            QVERIFY(injektor.befehl(QStringLiteral("los ") + taste));
        QTRY_COMPARE(kuerzel.size(), 2);
        QCOMPARE(kuerzel[0][0].toInt(), 3);
        QCOMPARE(kuerzel[1][0].toInt(), 1);
        QCOMPARE(modifier.size(), 4);
        tastatur.beenden();
        QTRY_VERIFY(!ipc.wartet());
    }

    // Typing with right Control held (right Ctrl+C) still reaches the window as Ctrl+C;
    // sway then drops the release, which is why a lost release has a time-out.
    void tippenMitGehaltenerTaste()
    {
        SwayIpc ipc(qEnvironmentVariable("SWAYSOCK"));
        SwayTastatur tastatur(ipc);
        QVERIFY(tastatur.freigabeKannFehlen());
        QSignalSpy modifier(&tastatur, &Tastatur::modifierGeaendert);
        QVERIFY(swayFertig(ipc));
        Tasteninjektor& injektor = *m_injektor;
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();

        QVERIFY(injektor.befehl(QStringLiteral("druck Control_R")));
        QVERIFY(injektor.tippen(QStringLiteral("c")));
        QVERIFY(injektor.befehl(QStringLiteral("los Control_R")));
        QTRY_VERIFY(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl C")));
        QVERIFY(swayFertig(ipc));
        QCOMPARE(modifier.size(), 1);
        tastatur.beenden();
        QTRY_VERIFY(!ipc.wartet());
    }

    // Alt Gr types on a German keyboard: "@" reaches the window, and nothing dictates.
    void altGrBleibtZumTippen()
    {
        SwayIpc ipc(qEnvironmentVariable("SWAYSOCK"));
        SwayTastatur tastatur(ipc);
        QSignalSpy modifier(&tastatur, &Tastatur::modifierGeaendert);
        QVERIFY(swayFertig(ipc));
        Tasteninjektor de(QStringLiteral("de"));
        QVERIFY(de.bereit());
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();
        QVERIFY(de.befehl(QStringLiteral("druck ISO_Level3_Shift")));
        QVERIFY(de.tippen(QStringLiteral("q")));
        QVERIFY(de.befehl(QStringLiteral("los ISO_Level3_Shift")));
        QTRY_VERIFY2(
            m_fenster->alles().mid(ab).contains(QStringLiteral("text: @")), qPrintable(m_fenster->alles().mid(ab)));
        QVERIFY(swayFertig(ipc));
        QCOMPARE(modifier.size(), 0);
        tastatur.beenden();
        QTRY_VERIFY(!ipc.wartet());
    }

    // After `swaymsg reload` the keys still dictate.
    void nachNeuLaden()
    {
        SwayIpc ipc(qEnvironmentVariable("SWAYSOCK"));
        SwayTastatur tastatur(ipc);
        QSignalSpy modifier(&tastatur, &Tastatur::modifierGeaendert);
        QVERIFY(swayFertig(ipc));
        bool neuGeladen = false;
        ipc.anfrage(SwayIpc::befehl, "reload", [&](const QJsonDocument&) { neuGeladen = true; });
        QTRY_VERIFY(neuGeladen);
        // Bound again once sway has said it reloaded; typed until the binding is back.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_injektor->befehl(QStringLiteral("druck Control_R"))
                    && m_injektor->befehl(QStringLiteral("los Control_R")) && swayFertig(ipc) && modifier.size() >= 2;
            },
            10000));
        tastatur.beenden();
        QTRY_VERIFY(!ipc.wartet());
    }

    // Without Velodikt the keys are the desktop's again.
    void bindungenEndenMitDemProgramm()
    {
        {
            SwayIpc ipc(qEnvironmentVariable("SWAYSOCK"));
            SwayTastatur tastatur(ipc);
            QCOMPARE(tastatur.registrieren(Qt::Key_A, 1), KuerzelAnmeldung::ok);
            QVERIFY(swayFertig(ipc));
            tastatur.beenden();
            QTRY_VERIFY(!ipc.wartet());
        }
        Tasteninjektor& injektor = *m_injektor;
        const qsizetype ab = m_fenster->alles().size();
        QVERIFY(injektor.befehl(QStringLiteral("druck Control_L")));
        QVERIFY(injektor.befehl(QStringLiteral("druck Alt_L")));
        QVERIFY(injektor.tippen(QStringLiteral("a")));
        QVERIFY(injektor.befehl(QStringLiteral("los Alt_L")));
        QVERIFY(injektor.befehl(QStringLiteral("los Control_L")));
        QTRY_VERIFY2(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl+alt A")),
            qPrintable(m_fenster->alles().mid(ab)));
    }

    // Velodikt's paste keys: Ctrl+V, and Ctrl+Shift+V for terminals, whatever the user's layout.
    void einfuegeTasten()
    {
        auto verbindung = WaylandVerbindung::oeffnen();
        QVERIFY(verbindung);
        QSignalSpy bereit(verbindung.get(), &WaylandVerbindung::bereitGeworden);
        QVERIFY(bereit.wait(5000));
        QVERIFY(verbindung->virtuelleTastaturen());
        VirtuelleTastatur tastatur(*verbindung);
        QVERIFY(tastatur.verfuegbar());
        QCOMPARE(tastatur.codeVon(0x76 /* v */), std::uint32_t(KEY_V));
        // Keys sent before sway gave the window the focus reach nobody.
        SwayIpc ipc(qEnvironmentVariable("SWAYSOCK"));
        QTRY_VERIFY_WITH_TIMEOUT(fensterHatFokus(ipc), 10000);
        // One chord after the other: sway hands the window each keyboard's keymap as it
        // types, and the window must have taken ours before it can read the next.
        const qsizetype ab = m_fenster->alles().size();
        tastatur.kuerzel(KEY_V, false);
        QTRY_VERIFY2(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V\n")),
            qPrintable(m_fenster->alles().mid(ab)));
        tastatur.kuerzel(KEY_V, true);
        QTRY_VERIFY2(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V\ntaste: ctrl+shift V")),
            qPrintable(m_fenster->alles().mid(ab)));
    }

    void cleanupTestCase()
    {
        m_fenster.reset();
        m_injektor.reset();
    }
};

QTEST_GUILESS_MAIN(TestSwayTastatur)
#include "tst_swaytastatur.moc"
