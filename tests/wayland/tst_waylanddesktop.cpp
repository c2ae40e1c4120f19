// The desktop of a Wayland session on a real sway, KWin or mutter: the window in front
// (sway's IPC, our KWin script, on GNOME AT-SPI), the clipboard with all its types (data
// control; on GNOME Xwayland's, which mutter carries over), and the paste keys (a virtual
// keyboard; the portal's remote desktop on KWin, and on GNOME once the user allowed it)
// that take our text, against a native Wayland Qt window.
#include "EinstellungenMitFakes.h"
#include "Fernsteuerung.h"
#include "StilleAnzeigen.h"
#include "Tasteninjektor.h"
#include "TestFenster.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "output/PasteService.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/freedesktop/PortalEingabe.h"
#include "platform/wayland/KWinFenster.h"
#include "platform/wayland/SwayFenster.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandVerbindung.h"
#include "platform/x11/X11Desktop.h"

#include <QCoroTask>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <csignal>
#include <linux/input-event-codes.h>

using namespace std::chrono_literals;

namespace {

template<typename T> std::optional<T> warten(QCoro::Task<T> aufgabe)
{
    std::optional<T> ergebnis;
    bool fertig = false;
    [](QCoro::Task<T> a, std::optional<T>& e, bool& f) -> QCoro::Task<> {
        e = co_await std::move(a);
        f = true;
    }(std::move(aufgabe), ergebnis, fertig);
    if (!QTest::qWaitFor([&] { return fertig; }, 10000))
        return std::nullopt;
    return ergebnis;
}

} // namespace

class TestWaylandDesktop : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<Tasteninjektor> m_injektor; // the seat's keyboard (see tst_swaytastatur)
    std::unique_ptr<Fenster> m_fenster;
    std::unique_ptr<WaylandVerbindung> m_verbindung;
    std::unique_ptr<SwayIpc> m_ipc;
    std::unique_ptr<Fensterquelle> m_fensterquelle;
    KWinFenster* m_kwin = nullptr;
    std::unique_ptr<Desktop> m_desktop;
    QObject* m_desktopObjekt = nullptr; // the same, for its signals
    bool m_gnome = false; // Velodikt on Xwayland
    AtspiBaum m_baum;

    QString auswahlText()
    {
        const auto gelesen = warten(m_desktop->auswahlLesen(5s)).value_or(std::nullopt);
        return gelesen && !gelesen->isEmpty() ? QString::fromUtf8(gelesen->first().value(QStringLiteral("text/plain")))
                                              : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        einstellungenFrisch();
        const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        const bool kde = desktop == QStringLiteral("KDE");
        m_gnome = desktop == QStringLiteral("GNOME");
        QVERIFY2(kde || m_gnome || !qEnvironmentVariableIsEmpty("SWAYSOCK"),
            "über scripts/start-test-services --wayland=sway, --wayland=kwin oder --wayland=mutter starten");
        // The seat's keyboard before the window (sway gives a window no focus without one); on
        // GNOME the window first and active (after keys were typed mutter gives a new window no
        // focus, and when its question is answered the focus goes back to where it was).
        if (!m_gnome) {
            m_injektor = std::make_unique<Tasteninjektor>();
            QVERIFY(m_injektor->bereit());
        }
        m_fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return m_fenster->hat(QStringLiteral("bereit")); }, 10000));
        if (m_gnome) {
            QTRY_VERIFY_WITH_TIMEOUT(m_baum.aktiv(m_fenster->pid()), 10000);
            // GNOME asks whether the injector may type.
            m_injektor
                = std::make_unique<Tasteninjektor>(QStringLiteral("us"), [this] { fernsteuerungErlauben(m_baum); });
            QVERIFY(m_injektor->bereit());

            QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
            auto eingabe = std::make_unique<PortalEingabe>(QDBusConnection::sessionBus());
            PortalEingabe* portal = eingabe.get();
            auto x11 = std::make_unique<X11Desktop>(std::move(eingabe));
            m_desktopObjekt = x11.get();
            m_desktop = std::move(x11);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    fernsteuerungErlauben(m_baum);
                    return portal->zustand() == PortalEingabe::Zustand::bereit;
                },
                15000));
            QVERIFY(m_desktop->kannTastenSenden());
            QTRY_VERIFY_WITH_TIMEOUT(m_baum.aktiv(m_fenster->pid()), 10000);
            return;
        }
        m_verbindung = WaylandVerbindung::oeffnen();
        QVERIFY(m_verbindung);
        std::unique_ptr<Tastensender> tasten;
        if (kde) {
            auto kwin = std::make_unique<KWinFenster>(QDBusConnection::sessionBus());
            m_kwin = kwin.get();
            m_fensterquelle = std::move(kwin);
            tasten = std::make_unique<PortalEingabe>(QDBusConnection::sessionBus());
        } else {
            m_ipc = std::make_unique<SwayIpc>(qEnvironmentVariable("SWAYSOCK"));
            m_fensterquelle = std::make_unique<SwayFenster>(*m_ipc);
        }
        auto wayland = std::make_unique<WaylandDesktop>(*m_verbindung, m_fensterquelle.get(), std::move(tasten));
        QTRY_VERIFY(wayland->kannTastenSenden());
        QTRY_VERIFY(wayland->kannZwischenablage());
        m_desktopObjekt = wayland.get();
        m_desktop = std::move(wayland);
    }

    void fensterVorne()
    {
        QTRY_VERIFY(m_desktop->fokussierteAnwendung().has_value());
        const FokussierteAnwendung vorne = *m_desktop->fokussierteAnwendung();
        QCOMPARE(vorne.pid, m_fenster->pid());
        // GNOME tells no one its Wayland windows: the process is all AT-SPI knows.
        if (m_gnome)
            return;
        QVERIFY2(!vorne.appId.isEmpty(), "die Anwendung hat eine Kennung");
        QVERIFY(m_desktop->fensterRahmen().has_value());
        QVERIFY(m_desktop->fensterRahmen()->width() > 100);
        const auto laufend = m_desktop->laufendeAnwendungen();
        QVERIFY(std::any_of(laufend.cbegin(), laufend.cend(), [&](const auto& a) { return a.id == vorne.appId; }));
    }

    // What the user copied is read with all its types, our text is pasted and fetched,
    // and the user's contents come back as they were.
    void zwischenablageUndEinfuegen()
    {
        QSignalSpy geaendert(m_desktop.get(), &Desktop::zwischenablageGeaendert);
        QVERIFY(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }));
        QVERIFY(m_fenster->befehl(QStringLiteral("kopieren")));
        QTRY_VERIFY(!geaendert.isEmpty());
        const auto gesichert = warten(m_desktop->zwischenablageLesen(1s));
        QVERIFY(gesichert && *gesichert);
        QCOMPARE((*gesichert)->size(), 1);
        const ZwischenablageItem item = (*gesichert)->first();
        QVERIFY2(item.value(QStringLiteral("text/plain")) == "vom Fenster", qPrintable(item.keys().join(u' ')));
        QVERIFY(item.value(QStringLiteral("text/html")).contains("<b>vom Fenster</b>"));

        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();
        m_desktop->setZwischenablageText(QStringLiteral("diktiert äöü"));
        m_desktop->sendePaste();
        const auto abgeholt = warten(m_desktop->abgeholt(3s));
        QVERIFY(abgeholt && *abgeholt);
        QTRY_VERIFY2(m_fenster->alles().mid(ab).contains(QStringLiteral("text: diktiert äöü")),
            qPrintable(m_fenster->alles().mid(ab)));

        // Back as it was: the window pastes the user's text again, HTML and all.
        m_desktop->zwischenablageSchreiben(**gesichert);
        const auto zurueck = warten(m_desktop->zwischenablageLesen(1s));
        QVERIFY(zurueck && *zurueck);
        QCOMPARE(**zurueck, **gesichert);
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype danach = m_fenster->alles().size();
        QVERIFY(m_injektor->befehl(QStringLiteral("druck Control_L")));
        QVERIFY(m_injektor->tippen(QStringLiteral("v")));
        QVERIFY(m_injektor->befehl(QStringLiteral("los Control_L")));
        QTRY_VERIFY2(m_fenster->alles().mid(danach).contains(QStringLiteral("text: vom Fenster")),
            qPrintable(m_fenster->alles().mid(danach)));
    }

    // A password manager's copy (the text and the secret mark): read with its mark, saved as
    // the mark alone and put back as an empty clipboard; written back whole, the mark goes
    // with it.
    void geheimeZwischenablage()
    {
        QSignalSpy geaendert(m_desktop.get(), &Desktop::zwischenablageGeaendert);
        QVERIFY(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }));
        QVERIFY(m_fenster->befehl(QStringLiteral("passwort")));
        QTRY_VERIFY(!geaendert.isEmpty());
        const auto gelesen = warten(m_desktop->zwischenablageLesen(1s));
        QVERIFY(gelesen && *gelesen && !(*gelesen)->isEmpty());
        const ZwischenablageItem item = (*gelesen)->first();
        QVERIFY2(item.value(QStringLiteral("text/plain")) == "hunter2", qPrintable(item.keys().join(u' ')));
        QCOMPARE(item.value(geheimTyp), QByteArray("secret"));

        const auto gesichert = warten(PasteService::sichern(*m_desktop, 1s));
        QVERIFY(gesichert && *gesichert);
        QCOMPARE(**gesichert, ZwischenablageInhalt({{{geheimTyp, "secret"}}}));
        m_desktop->setZwischenablageText(QStringLiteral("diktiert"));
        PasteService::wiederherstellen(**gesichert, *m_desktop);
        QTRY_VERIFY(
            warten(m_desktop->zwischenablageLesen(1s)).value_or(std::nullopt) == std::optional(ZwischenablageInhalt()));

        m_desktop->zwischenablageSchreiben(**gelesen);
        const auto zurueck = warten(m_desktop->zwischenablageLesen(1s));
        QVERIFY(zurueck && *zurueck && !(*zurueck)->isEmpty());
        QCOMPARE((*zurueck)->first().value(geheimTyp), QByteArray("secret"));
    }

    // An owner announcing hundreds of types gets a pipe and a read for the first 64 only;
    // the secret mark is read wherever it stands.
    void vieleTypen()
    {
        if (m_gnome)
            QSKIP("GNOME: the X11 clipboard through Xwayland");
        QVERIFY(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }));
        QVERIFY(m_fenster->befehl(QStringLiteral("typen 300")));
        // Read until the window's offer is the one on the clipboard.
        ZwischenablageInhalt inhalt;
        QTRY_VERIFY(
            !(inhalt
                = warten(m_desktop->zwischenablageLesen(5s)).value_or(std::nullopt).value_or(ZwischenablageInhalt()))
                 .isEmpty()
            && inhalt.first().contains(QStringLiteral("application/x-velodikt-0")));
        const ZwischenablageItem item = inhalt.first();
        QVERIFY2(item.size() <= 64, qPrintable(QString::number(item.size())));
        QCOMPARE(item.value(geheimTyp), QByteArray("secret"));
        QCOMPARE(item.value(QStringLiteral("application/x-velodikt-0")), QByteArray("0"));
        QVERIFY(!item.contains(QStringLiteral("application/x-velodikt-299")));
        QVERIFY(istGeheim(inhalt));
    }

    // Another program taking the clipboard decides the wait for a paste at once.
    void andererNimmtDieZwischenablage()
    {
        m_desktop->setZwischenablageText(QStringLiteral("unser Text"));
        QTRY_VERIFY(warten(m_desktop->zwischenablageLesen(1s)).value_or(std::nullopt).has_value());
        QSignalSpy entschieden(m_desktopObjekt, SIGNAL(abholungEntschieden()));
        QVERIFY(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }));
        QVERIFY(m_fenster->befehl(QStringLiteral("kopieren")));
        QVERIFY(entschieden.wait(5000));
        const auto abgeholt = warten(m_desktop->abgeholt(3s));
        QVERIFY(abgeholt && !*abgeholt);
    }

    // A program pastes a large text and stops reading it: no thread waits for it (so
    // quitting waits for none), and the next paste works.
    void leserDerNichtLiest()
    {
        if (m_gnome)
            QSKIP("GNOME: the X11 clipboard through Xwayland");
        m_desktop->setZwischenablageText(QString(8 * 1024 * 1024, QLatin1Char('a')));
        // It takes the first byte, then reads no more.
        QTemporaryDir ordner;
        const QString erstes = ordner.filePath(QStringLiteral("erstes"));
        QProcess haengt;
        haengt.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("wl-paste -n | (head -c 1 > \"$1\"; exec sleep 600)"),
                QStringLiteral("bash"), erstes});
        QVERIFY(haengt.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(erstes).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 3000);

        m_desktop->setZwischenablageText(QStringLiteral("der nächste"));
        QProcess liest;
        liest.start(QStringLiteral("wl-paste"), {QStringLiteral("-n")});
        // (Served from our event loop: waited for without blocking it.)
        QTRY_COMPARE_WITH_TIMEOUT(liest.state(), QProcess::NotRunning, 10000);
        QCOMPARE(QString::fromUtf8(liest.readAllStandardOutput()), QStringLiteral("der nächste"));
        haengt.kill();
        haengt.waitForFinished();
    }

    // Another program's contents larger than anyone copies are not read (as on X11).
    void zuVielZumLesen()
    {
        if (m_gnome)
            QSKIP("GNOME: the X11 clipboard through Xwayland");
        // wl-copy serves it until the clipboard is taken: a later paste would get 70 MB.
        auto leeren = qScopeGuard([] { QProcess::execute(QStringLiteral("wl-copy"), {QStringLiteral("--clear")}); });
        QSignalSpy geaendert(m_desktop.get(), &Desktop::zwischenablageGeaendert);
        QProcess kopiert;
        kopiert.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("head -c 70000000 /dev/zero | tr '\\0' a | wl-copy")});
        QTRY_COMPARE_WITH_TIMEOUT(kopiert.state(), QProcess::NotRunning, 20000);
        // wl-copy serves it from the background once it has the clipboard.
        QTRY_VERIFY_WITH_TIMEOUT(!geaendert.isEmpty(), 10000);
        const auto gelesen = warten(m_desktop->zwischenablageLesen(5s));
        QVERIFY(gelesen);
        QVERIFY(!gelesen->has_value());
    }

    // While GNOME still asks whether Velodikt may type, no keys are sent, and none later:
    // a paste asked for then would arrive when the user answers, into whatever window is in
    // front, with whatever the clipboard holds by then.
    void keineTastenVorDerZustimmung()
    {
        if (!m_gnome && !m_kwin)
            QSKIP("keys through the portal: GNOME and KWin");
        m_desktop->setZwischenablageText(QStringLiteral("geheim"));
        PortalEingabe eingabe(QDBusConnection::sessionBus());
        // KWin's portal answers by itself, GNOME's asks the user: keys asked for before the
        // session is there are never typed later.
        if (m_kwin) {
            QVERIFY(eingabe.zustand() != PortalEingabe::Zustand::bereit);
            QVERIFY(!eingabe.verfuegbar());
            QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
            const qsizetype ab = m_fenster->alles().size();
            eingabe.kuerzel(KEY_V, false);
            QTRY_COMPARE_WITH_TIMEOUT(eingabe.zustand(), PortalEingabe::Zustand::bereit, 15000);
            QVERIFY(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }));
            QVERIFY2(
                !m_fenster->alles().mid(ab).contains(QStringLiteral("geheim")), qPrintable(m_fenster->alles().mid(ab)));
            QVERIFY2(!m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V")),
                qPrintable(m_fenster->alles().mid(ab)));
            return;
        }
        // The question is up and unanswered.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto portal = m_baum.anwendung(QStringLiteral("xdg-desktop-portal-gnome"));
                if (!portal)
                    return false;
                const auto knoten = m_baum.alle(*portal);
                return std::any_of(knoten.cbegin(), knoten.cend(),
                    [&](const AtspiBaum::Knoten& k) { return m_baum.name(k).endsWith(QStringLiteral("Share")); });
            },
            15000));
        QCOMPARE(eingabe.zustand(), PortalEingabe::Zustand::anmelden);
        QVERIFY(!eingabe.verfuegbar());
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();
        eingabe.kuerzel(KEY_V, false);

        QVERIFY(QTest::qWaitFor(
            [&] {
                fernsteuerungErlauben(m_baum);
                return eingabe.zustand() == PortalEingabe::Zustand::bereit;
            },
            15000));
        QVERIFY(eingabe.verfuegbar());
        QTRY_VERIFY_WITH_TIMEOUT(m_baum.aktiv(m_fenster->pid()), 10000);
        // A key typed after the answer arrives; nothing pasted came before it.
        QVERIFY(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }));
        QVERIFY2(
            !m_fenster->alles().mid(ab).contains(QStringLiteral("geheim")), qPrintable(m_fenster->alles().mid(ab)));
        QVERIFY2(!m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V")),
            qPrintable(m_fenster->alles().mid(ab)));
    }

    // Only KWin may tell us its windows.
    void kwinMeldungNurVonKWin()
    {
        if (!m_kwin)
            QSKIP("nur auf KWin");
        QTRY_VERIFY(m_kwin->meldet());
        const auto vorher = m_kwin->vorne();
        QDBusMessage falsch = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
            QStringLiteral("/org/velodikt/KWinFenster"), QStringLiteral("org.velodikt.KWinFenster"),
            QStringLiteral("melden"));
        falsch.setArguments({QStringLiteral(R"({"vorne":{"pid":1,"appId":"boese"},"alle":[]})")});
        // From a second connection: the bus's own answer would come from our own.
        QDBusConnection andere = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("andere"));
        const QDBusMessage antwort = andere.call(falsch, QDBus::BlockWithGui, 5000);
        QDBusConnection::disconnectFromBus(QStringLiteral("andere"));
        QCOMPARE(antwort.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(m_kwin->vorne(), vorher);
    }

    // xterm under Xwayland has no key for the clipboard: it gets the text as the primary
    // selection and Shift+Insert, and the user's selection and clipboard come back. Last: the
    // terminal takes the focus from the test window.
    void xtermUnterXwayland()
    {
        if (!m_ipc)
            QSKIP("xterm under Xwayland: on sway (the test sessions of KWin and GNOME run no Xwayland for it)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty(),
            "xterm fehlt – scripts/install-deps --dev");
        // Started by sway, as the compositor's user: its Xwayland lets no one else in.
        QTemporaryDir ordner;
        QVERIFY(QFile::setPermissions(ordner.path(), QFileDevice::Permissions(0x7777)));
        const QString ausgabe = ordner.filePath(QStringLiteral("cat.txt"));
        QCOMPARE(QProcess::execute(QStringLiteral("swaymsg"),
                     {QStringLiteral("exec"),
                         QStringLiteral("exec xterm -e sh -c \"stty -icanon -echo; exec cat > '%1'\"").arg(ausgabe)}),
            0);
        pid_t terminal = 0;
        const auto beenden = qScopeGuard([&] {
            if (terminal > 0)
                ::kill(terminal, SIGTERM);
        });
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto vorne = m_fensterquelle->vorne();
                if (vorne && vorne->appId == QStringLiteral("XTerm"))
                    terminal = vorne->pid;
                return terminal > 0 && QFile::exists(ausgabe);
            },
            20000));
        const auto gelesen = [](const QString& pfad) {
            QFile f(pfad);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QVERIFY(m_desktop->pastetAuswahl());

        const ZwischenablageInhalt vorher {{{QStringLiteral("text/plain"), "vorher"}}};
        m_desktop->zwischenablageSchreiben(vorher);
        QProcess markieren;
        markieren.start(QStringLiteral("wl-copy"), {QStringLiteral("--primary"), QStringLiteral("vorher markiert")});
        QVERIFY(markieren.waitForFinished(10000));
        QTRY_COMPARE(auswahlText(), QStringLiteral("vorher markiert"));

        StilleHinweise hinweise;
        StilleKorrektur korrektur;
        PasteService paste(*m_desktop, *m_settings, hinweise, korrektur);
        QSignalSpy ruhig(&paste, &PasteService::ruhig);
        QCOMPARE(warten(paste.ausgeben(QStringLiteral("Hallo Welt"), paste.jetzt())), Ausgabeweg::einfuegen);
        QTRY_COMPARE_WITH_TIMEOUT(gelesen(ausgabe), QStringLiteral("Hallo Welt"), 10000);
        // Counted, not awaited: it may have come while the test waited for the text.
        QTRY_VERIFY_WITH_TIMEOUT(!ruhig.isEmpty() && !paste.beschaeftigt(), 10000);
        const auto zurueck = warten(m_desktop->zwischenablageLesen(1s)).value_or(std::nullopt);
        QVERIFY(zurueck && !zurueck->isEmpty());
        QCOMPARE(zurueck->first().value(QStringLiteral("text/plain")), QByteArray("vorher"));
        QCOMPARE(auswahlText(), QStringLiteral("vorher markiert"));
        QProcess::execute(QStringLiteral("wl-copy"), {QStringLiteral("--primary"), QStringLiteral("--clear")});
    }

    void cleanupTestCase()
    {
        m_desktop.reset();
        m_fensterquelle.reset();
        m_ipc.reset();
        m_verbindung.reset();
        m_fenster.reset();
        m_injektor.reset();
    }
};

// On GNOME the desktop is Xwayland's, which needs Qt's X11 platform, as Velodikt has there.
int main(int argc, char** argv)
{
    const bool gnome = qgetenv("XDG_CURRENT_DESKTOP") == "GNOME";
    if (gnome)
        qputenv("QT_QPA_PLATFORM", "xcb");
    std::unique_ptr<QCoreApplication> app
        = gnome ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    TestWaylandDesktop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_waylanddesktop.moc"
