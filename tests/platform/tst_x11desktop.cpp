// The desktop on a real X server (Xvfb with a window manager, started by
// scripts/start-test-services), with a Qt window in another process as the target.
#include "EinstellungenMitFakes.h"
#include "StilleAnzeigen.h"
#include "TestFenster.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "output/PasteService.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/AtspiFokus.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Zwischenablage.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <csignal>

using namespace std::chrono_literals;

namespace {

const ZwischenablageInhalt vorher {
    {{QStringLiteral("text/plain"), "vorher"}, {QStringLiteral("text/html"), "<i>vorher</i>"}}};

} // namespace

class TestX11Desktop : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    static ZwischenablageInhalt inhalt(X11Desktop& desktop)
    {
        return QCoro::waitFor(desktop.zwischenablageLesen(5s)).value_or(ZwischenablageInhalt {});
    }
    static QString text(X11Desktop& desktop)
    {
        const ZwischenablageInhalt i = inhalt(desktop);
        return i.isEmpty() ? QString() : QString::fromUtf8(i[0].value(QStringLiteral("text/plain")));
    }
    // xclip as the clipboard's owner, in the foreground so that it can be stopped.
    static void xclipBesitzer(const QByteArray& daten, QProcess& prozess)
    {
        prozess.start(QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        prozess.write(daten);
        prozess.closeWriteChannel();
    }

    static std::optional<QString> lesen(X11Desktop& desktop, const ElementRef& element, ElementAttribut art)
    {
        return QCoro::waitFor(desktop.attribut(element, art));
    }
    static std::optional<Feldart> art(X11Desktop& desktop, const ElementRef& element)
    {
        return QCoro::waitFor(desktop.feldart(element));
    }

    // Started and answering (on a busy machine a window takes its time).
    static bool bereit(Fenster& fenster)
    {
        return QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")); }, 30000);
    }
    bool vorne(X11Desktop& desktop, const Fenster& fenster)
    {
        return QTest::qWaitFor(
            [&] {
                const auto app = desktop.fokussierteAnwendung();
                return app && app->pid == fenster.pid();
            },
            30000); // a window starting on a busy machine
    }

private Q_SLOTS:
    void initTestCase()
    {
        einstellungenFrisch();
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "run under scripts/start-test-services, which starts Xvfb");
    }

    void vordersteAnwendung()
    {
        X11Desktop desktop;
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, fenster));
        QCOMPARE(desktop.fokussierteAnwendung()->appId.toLower(), QStringLiteral("velodikt-testfenster"));
        // Its frame, as xdotool sees the active window.
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
            {QStringLiteral("getactivewindow"), QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        QVERIFY(xdotool.waitForFinished());
        QMap<QString, int> werte;
        for (const QString& zeile : QString::fromUtf8(xdotool.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (const int gleich = zeile.indexOf(QLatin1Char('=')); gleich > 0)
                werte[zeile.left(gleich)] = zeile.mid(gleich + 1).toInt();
        QCOMPARE(desktop.fensterRahmen(),
            QRect(werte[QStringLiteral("X")], werte[QStringLiteral("Y")], werte[QStringLiteral("WIDTH")],
                werte[QStringLiteral("HEIGHT")]));
        QVERIFY(desktop.kannTastenSenden());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.kannFelderLesen(), 30000);
    }

    // A window's application is named by its desktop file wherever one is found: in front
    // (per-app modes) and in the list of running applications (the modes tab) alike.
    void kennungAusDerDesktopDatei()
    {
        QTemporaryDir daten;
        QDir().mkpath(daten.filePath(QStringLiteral("applications")));
        QFile datei(daten.filePath(QStringLiteral("applications/de.velodikt.Testfenster.desktop")));
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write("[Desktop Entry]\nType=Application\nName=Testfenster\nName[de]=Prüffenster\n"
                    "StartupWMClass=velodikt-testfenster\nIcon=utilities-terminal\n");
        datei.close();
        const QByteArray vorher = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", daten.path().toUtf8());
        auto zurueck = qScopeGuard([&] { qputenv("XDG_DATA_DIRS", vorher); });
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));

        X11Desktop desktop;
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, fenster));
        QCOMPARE(desktop.fokussierteAnwendung()->appId, QStringLiteral("de.velodikt.Testfenster"));
        const QList<AnwendungsEintrag> laufende = desktop.laufendeAnwendungen();
        const auto gefunden = std::find_if(laufende.cbegin(), laufende.cend(),
            [](const AnwendungsEintrag& a) { return a.id == QStringLiteral("de.velodikt.Testfenster"); });
        QVERIFY(gefunden != laufende.cend());
        QCOMPARE(gefunden->name, QStringLiteral("Prüffenster"));
        QCOMPARE(gefunden->symbol, QStringLiteral("utilities-terminal"));
        // This process's own windows are not among them.
        QWindow eigenes;
        eigenes.resize(100, 100);
        eigenes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&eigenes));
        for (const AnwendungsEintrag& a : desktop.laufendeAnwendungen())
            QVERIFY2(a.id != QStringLiteral("tst_x11desktop"), qPrintable(a.id));
    }

    void zwischenablageMitTypen()
    {
        X11Desktop desktop;
        QSignalSpy geaendert(&desktop, &Desktop::zwischenablageGeaendert);
        desktop.zwischenablageSchreiben(vorher);
        QTRY_VERIFY(!geaendert.isEmpty());
        QCOMPARE(inhalt(desktop), vorher);
        QCOMPARE(text(desktop), QStringLiteral("vorher"));

        // Another program's change counts too.
        QSignalSpy vonXclip(&desktop, &Desktop::zwischenablageGeaendert);
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        xclip.write("von xclip");
        xclip.closeWriteChannel();
        QVERIFY(xclip.waitForFinished());
        QTRY_VERIFY(!vonXclip.isEmpty());
        QTRY_COMPARE(text(desktop), QStringLiteral("von xclip"));
    }

    // Another program's contents with all their types, read on a connection of our own; a
    // large one comes in pieces.
    void andererBesitzer()
    {
        X11Desktop desktop;
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(bereit(fenster));
        QVERIFY(fenster.befehl(QStringLiteral("kopieren")));
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        const ZwischenablageInhalt gelesen = inhalt(desktop);
        QCOMPARE(gelesen.size(), 1);
        QCOMPARE(gelesen[0].value(QStringLiteral("text/plain")), QByteArray("vom Fenster"));
        QVERIFY(gelesen[0].value(QStringLiteral("text/html")).contains("<b>vom Fenster</b>"));

        QByteArray gross(3 * 1024 * 1024, 'x');
        for (qsizetype i = 0; i < gross.size(); i += 1000)
            gross[i] = char('a' + (i / 1000) % 26);
        QProcess besitzer;
        xclipBesitzer(gross, besitzer);
        QTRY_COMPARE_WITH_TIMEOUT(text(desktop).toUtf8(), gross, 10000);
        besitzer.kill();
        besitzer.waitForFinished();
    }

    // A real xterm running cat: it has no key for the clipboard, so the text is offered as the
    // selection and pasted with Shift+Insert; afterwards selection and clipboard are the
    // user's again.
    void xtermMitCat()
    {
        const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        QVERIFY2(!xterm.isEmpty(), "xterm fehlt – scripts/install-deps --dev");
        QTemporaryDir ordner;
        const QString ausgabe = ordner.filePath(QStringLiteral("cat.txt"));
        X11Desktop desktop;
        StilleHinweise hinweise;
        StilleKorrektur korrektur;
        PasteService paste(desktop, *m_settings, hinweise, korrektur);
        QSignalSpy ruhig(&paste, &PasteService::ruhig);
        QProcess terminal;
        terminal.start(xterm,
            {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("stty -icanon -echo; exec cat > '%1'").arg(ausgabe)});
        const auto beenden = qScopeGuard([&] {
            terminal.kill();
            terminal.waitForFinished(5000);
        });
        const bool bereit = QTest::qWaitFor(
            [&] {
                const auto app = desktop.fokussierteAnwendung();
                return app && app->pid == pid_t(terminal.processId()) && QFile::exists(ausgabe);
            },
            60000); // xterm starting on a busy machine
        const auto vorn = desktop.fokussierteAnwendung();
        QVERIFY2(bereit,
            qPrintable(
                QStringLiteral("in front: %1, xterm: %2 (%3), cat's file: %4")
                    .arg(vorn ? vorn->pid : -1)
                    .arg(terminal.processId())
                    .arg(terminal.state() == QProcess::Running ? QStringLiteral("running")
                                                               : QString::fromUtf8(terminal.readAllStandardError()))
                    .arg(QFile::exists(ausgabe))));
        QVERIFY(desktop.pastetAuswahl());

        desktop.zwischenablageSchreiben(vorher);
        QTRY_COMPARE(inhalt(desktop), vorher);
        QProcess auswahl;
        auswahl.start(QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("primary")});
        auswahl.write("vorher markiert");
        auswahl.closeWriteChannel();
        const auto auswahlBeenden = qScopeGuard([&] {
            auswahl.kill();
            auswahl.waitForFinished(5000);
        });
        const auto markiert = [&] {
            const auto gelesen = QCoro::waitFor(desktop.auswahlLesen(5s));
            return gelesen && !gelesen->isEmpty()
                ? QString::fromUtf8(gelesen->first().value(QStringLiteral("text/plain")))
                : QString();
        };
        QTRY_COMPARE(markiert(), QStringLiteral("vorher markiert"));

        QCOMPARE(QCoro::waitFor(paste.ausgeben(QStringLiteral("Hallo Welt"), paste.jetzt())), Ausgabeweg::einfuegen);
        const auto gelesen = [&] {
            QFile f(ausgabe);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(gelesen(), QStringLiteral("Hallo Welt"), 10000);
        // Counted, not awaited: it may have come while the test waited for the text.
        QTRY_VERIFY_WITH_TIMEOUT(!ruhig.isEmpty() && !paste.beschaeftigt(), 10000);
        QCOMPARE(inhalt(desktop), vorher);
        QCOMPARE(markiert(), QStringLiteral("vorher markiert"));
    }

    // A password manager's copy: UTF8_STRING and the secret mark, read with both (the mark's
    // name has no "/"). A paste over it leaves the clipboard empty; contents written back
    // with the mark offer it to everyone.
    void geheimeZwischenablage()
    {
        X11Desktop desktop;
        Fenster besitzer(QStringLiteral("velodikt-testfenster"));
        QVERIFY(bereit(besitzer));
        QVERIFY(besitzer.befehl(QStringLiteral("passwort")));
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        const ZwischenablageInhalt gelesen = inhalt(desktop);
        QCOMPARE(gelesen.size(), 1);
        QCOMPARE(gelesen[0].value(QStringLiteral("text/plain")), QByteArray("hunter2"));
        QCOMPARE(gelesen[0].value(geheimTyp), QByteArray("secret"));
        QVERIFY(istGeheim(gelesen));

        StilleHinweise hinweise;
        StilleKorrektur korrektur;
        PasteService paste(desktop, *m_settings, hinweise, korrektur);
        QSignalSpy ruhig(&paste, &PasteService::ruhig);
        Fenster ziel(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, ziel));
        QCOMPARE(QCoro::waitFor(paste.ausgeben(QStringLiteral("Hallo Welt"), paste.jetzt())), Ausgabeweg::einfuegen);
        QTRY_VERIFY2(ziel.hat(QStringLiteral("text: Erste ZeileHallo Welt")), qPrintable(ziel.alles()));
        // Counted, not awaited: it may have come while the test waited for the text.
        QTRY_VERIFY_WITH_TIMEOUT(!ruhig.isEmpty() && !paste.beschaeftigt(), 10000);
        QCOMPARE(inhalt(desktop), ZwischenablageInhalt());

        // Written back with the mark, as another program sees it on the server.
        desktop.zwischenablageSchreiben(gelesen);
        QTRY_VERIFY(QGuiApplication::clipboard()->ownsClipboard());
        QFuture<std::optional<ZwischenablageInhalt>> lesen
            = QtConcurrent::run([] { return X11Zwischenablage::lesen(5s); });
        QTRY_VERIFY_WITH_TIMEOUT(lesen.isFinished(), 10000);
        const std::optional<ZwischenablageInhalt> vonAussen = lesen.result();
        QVERIFY(vonAussen && !vonAussen->isEmpty());
        QCOMPARE(vonAussen->first().value(geheimTyp), QByteArray("secret"));
        QCOMPARE(vonAussen->first().value(QStringLiteral("text/plain")), QByteArray("hunter2"));
    }

    // An owner that hangs costs the deadline, and the GUI thread goes on meanwhile.
    void haengenderBesitzer()
    {
        X11Desktop desktop;
        QProcess besitzer;
        xclipBesitzer("von xclip", besitzer);
        QTRY_COMPARE(text(desktop), QStringLiteral("von xclip"));
        QVERIFY(::kill(pid_t(besitzer.processId()), SIGSTOP) == 0);

        int takte = 0;
        QTimer takt;
        QObject::connect(&takt, &QTimer::timeout, [&] { ++takte; });
        takt.start(0);
        const auto gelesen = QCoro::waitFor(desktop.zwischenablageLesen(500ms));
        takt.stop();
        ::kill(pid_t(besitzer.processId()), SIGCONT);
        besitzer.kill();
        besitzer.waitForFinished();
        QCOMPARE(gelesen, std::nullopt);
        QVERIFY2(takte > 10, qPrintable(QString::number(takte)));
    }

    void einfuegenUndZuruecklegen_data()
    {
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<bool>("altGehalten");
        QTest::addColumn<QString>("taste");
        QTest::newRow("text field") << QStringLiteral("velodikt-testfenster") << false
                                    << QStringLiteral("taste: ctrl V");
        QTest::newRow("right Alt still held")
            << QStringLiteral("velodikt-testfenster") << true << QStringLiteral("taste: ctrl V");
        QTest::newRow("terminal") << QStringLiteral("konsole") << false << QStringLiteral("taste: ctrl+shift V");
        QTest::newRow("xterm's class") << QStringLiteral("xterm") << false << QStringLiteral("taste: shift Ins");
    }
    void einfuegenUndZuruecklegen()
    {
        QFETCH(QString, klasse);
        QFETCH(bool, altGehalten);
        QFETCH(QString, taste);
        X11Desktop desktop;
        StilleHinweise hinweise;
        StilleKorrektur korrektur;
        PasteService paste(desktop, *m_settings, hinweise, korrektur);
        Fenster fenster(klasse);
        QVERIFY(vorne(desktop, fenster));
        desktop.zwischenablageSchreiben(vorher);
        QTRY_COMPARE(inhalt(desktop), vorher);

        Display* x = XOpenDisplay(nullptr);
        const KeyCode altR = XKeysymToKeycode(x, XK_Alt_R);
        if (altGehalten) {
            XTestFakeKeyEvent(x, altR, True, CurrentTime);
            XFlush(x);
            QTRY_VERIFY(desktop.modifiers() & Qt::AltModifier);
        }
        const auto weg = QCoro::waitFor(paste.ausgeben(QStringLiteral("Hallo Welt"), paste.jetzt()));
        XTestFakeKeyEvent(x, altR, False, CurrentTime);
        XCloseDisplay(x);
        QCOMPARE(weg, Ausgabeweg::einfuegen);

        QTRY_VERIFY2(fenster.hat(taste), qPrintable(fenster.alles()));
        if (klasse == QStringLiteral("velodikt-testfenster"))
            QTRY_VERIFY2(fenster.hat(QStringLiteral("text: Erste ZeileHallo Welt")), qPrintable(fenster.alles()));
        // Half a second later the clipboard holds what it held before, all types.
        QTRY_COMPARE_WITH_TIMEOUT(inhalt(desktop), vorher, 5000);
    }

    // A target that reads the pasted text late gets the text, not the old contents; those
    // come back once it has.
    void spaetesZiel()
    {
        X11Desktop desktop;
        StilleHinweise hinweise;
        StilleKorrektur korrektur;
        PasteService paste(desktop, *m_settings, hinweise, korrektur);
        QSignalSpy ruhig(&paste, &PasteService::ruhig);
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, fenster));
        QVERIFY(fenster.befehl(QStringLiteral("spaet 1500")));
        desktop.zwischenablageSchreiben(vorher);

        QCoro::waitFor(paste.ausgeben(QStringLiteral("Hallo Welt"), paste.jetzt()));
        // Counted, not awaited: it may have come while the test waited for the text.
        QTRY_VERIFY_WITH_TIMEOUT(!ruhig.isEmpty() && !paste.beschaeftigt(), 10000);
        QVERIFY2(fenster.hat(QStringLiteral("text: Erste ZeileHallo Welt")), qPrintable(fenster.alles()));
        QCOMPARE(inhalt(desktop), vorher);
    }

    void felderUndRollen_data()
    {
        QTest::addColumn<QString>("feld");
        QTest::addColumn<Feldart>("rolle");
        QTest::addColumn<std::optional<QString>>("wert");
        QTest::newRow("line edit") << QStringLiteral("zeile") << Feldart::einzeilig
                                   << std::optional(QStringLiteral("Erste Zeile"));
        QTest::newRow("text edit") << QStringLiteral("mehrzeilig") << Feldart::mehrzeilig
                                   << std::optional(QStringLiteral("Mehrere\nZeilen"));
        QTest::newRow("password: value never read")
            << QStringLiteral("passwort") << Feldart::passwort << std::optional<QString>();
    }
    void felderUndRollen()
    {
        QFETCH(QString, feld);
        QFETCH(Feldart, rolle);
        QFETCH(std::optional<QString>, wert);
        X11Desktop desktop;
        Fenster fenster(QStringLiteral("velodikt-testfenster"), feld);
        QVERIFY(vorne(desktop, fenster));
        ElementRef element;
        QTRY_VERIFY_WITH_TIMEOUT((element = desktop.fokusElement(fenster.pid())) != nullptr, 10000);
        QCOMPARE(art(desktop, element), std::optional(rolle));
        QCOMPARE(lesen(desktop, element, ElementAttribut::value), wert);
        // Asked again (a watch reads the role of a field more than once), the answer stays.
        QCOMPARE(art(desktop, element), std::optional(rolle));
        QCOMPARE(art(desktop, desktop.fokusElement(fenster.pid())), std::optional(rolle));
        // The same field read again is the same element; the whole desktop agrees (once it has
        // heard of the focus: it may come a moment later on a busy machine).
        const auto gleichesFeld = [&](std::optional<pid_t> pid) {
            const ElementRef jetzt = desktop.fokusElement(pid);
            return jetzt && jetzt->gleich(*element);
        };
        QVERIFY(gleichesFeld(fenster.pid()));
        QTRY_VERIFY_WITH_TIMEOUT(gleichesFeld(std::nullopt), 10000);
        if (wert) {
            QVERIFY(fenster.befehl(QStringLiteral("auswahl")));
            QTRY_COMPARE(lesen(desktop, element, ElementAttribut::selectedText), wert);
        }
    }

    // Any program on the accessibility bus may claim the focus; only the application whose
    // window is in front is believed, so a program in the background cannot hand in "the
    // selection" that a rewrite would paste into the front window.
    void fokusNurVomVorderenFenster()
    {
        X11Desktop desktop;
        Fenster hinten(QStringLiteral("velodikt-testfenster"));
        QVERIFY(bereit(hinten));
        Fenster vorn(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, vorn));
        ElementRef echt;
        QTRY_VERIFY_WITH_TIMEOUT((echt = desktop.fokusElement(vorn.pid())) != nullptr, 10000);

        // Heard once its focus is the one it just claimed.
        const ElementRef bisher = desktop.fokusElement(hinten.pid());
        QVERIFY(hinten.befehl(QStringLiteral("fokusmelden")));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const ElementRef jetzt = desktop.fokusElement(hinten.pid());
                return jetzt && (!bisher || !jetzt->gleich(*bisher));
            }(),
            10000);
        QCOMPARE(desktop.fokussierteAnwendung()->pid, vorn.pid());
        const ElementRef gemeint = desktop.fokusElement(std::nullopt);
        QVERIFY(gemeint);
        QVERIFY(gemeint->gleich(*echt));
    }

    // Ranges of text that are unknown (−1) or lie outside the text are never fetched.
    void textbereiche_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<bool>("gueltig");
        QTest::newRow("all") << 0 << 12 << 12 << true;
        QTest::newRow("empty") << 0 << 0 << 0 << true;
        QTest::newRow("part") << 3 << 7 << 12 << true;
        QTest::newRow("length unknown") << 0 << -1 << -1 << false;
        QTest::newRow("end −1") << 0 << -1 << 12 << false;
        QTest::newRow("behind the text") << 3 << 13 << 12 << false;
        QTest::newRow("reversed") << 7 << 3 << 12 << false;
        QTest::newRow("before the start") << -1 << 3 << 12 << false;
        QTest::newRow("too long") << 0 << maxWertZeichen + 1 << maxWertZeichen + 1 << false;
        QTest::newRow("exactly the limit") << 0 << maxWertZeichen << maxWertZeichen << true;
    }
    void textbereiche()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, anzahl);
        QFETCH(bool, gueltig);
        QCOMPARE(AtspiFokus::bereichGueltig(von, bis, anzahl), gueltig);
    }

    // A field's value is fetched only when it is not longer than anything we compare: its
    // length is asked first.
    void langeWerteWerdenNichtGeholt_data()
    {
        QTest::addColumn<int>("zeichen");
        QTest::newRow("a long letter") << 5000;
        QTest::newRow("one more than the limit") << maxWertZeichen + 1;
    }
    void langeWerteWerdenNichtGeholt()
    {
        QFETCH(int, zeichen);
        X11Desktop desktop;
        Fenster fenster(QStringLiteral("velodikt-testfenster"), QStringLiteral("mehrzeilig"));
        QVERIFY(vorne(desktop, fenster));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.kannFelderLesen(), 30000);
        QVERIFY(fenster.befehl(QStringLiteral("setzen ") + QString(zeichen, QLatin1Char('x'))));
        ElementRef element;
        QTRY_VERIFY_WITH_TIMEOUT((element = desktop.fokusElement(fenster.pid())) != nullptr, 10000);
        QCOMPARE(art(desktop, element), std::optional(Feldart::mehrzeilig));
        const std::optional<QString> wert = lesen(desktop, element, ElementAttribut::value);
        if (zeichen <= maxWertZeichen)
            QCOMPARE(wert.value_or(QString()).size(), zeichen);
        else
            QCOMPARE(wert, std::nullopt);
    }

    // The focus is followed, not searched at lookup: in a window with thousands of fields it
    // is at hand at once, and so is a hung application's, whose reads cost their deadline
    // while the GUI thread goes on.
    void grosseUndHaengendeFenster()
    {
        X11Desktop desktop;
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, fenster));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.kannFelderLesen(), 30000);
        QVERIFY(fenster.befehl(QStringLiteral("viele 1500")));
        ElementRef element;
        // Said when it fails: which window is in front and what the focus reads.
        const auto stand = [&] {
            const auto vorn = desktop.fokussierteAnwendung();
            const ElementRef jetzt = desktop.fokusElement(fenster.pid());
            return QStringLiteral("in front: %1, the window: %2, its focus reads: %3")
                .arg(vorn ? vorn->pid : -1)
                .arg(fenster.pid())
                .arg(jetzt ? lesen(desktop, jetzt, ElementAttribut::value).value_or(QStringLiteral("(nothing)"))
                           : QStringLiteral("(no focus)"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT((element = desktop.fokusElement(fenster.pid())) != nullptr
                && lesen(desktop, element, ElementAttribut::value) == QStringLiteral("Feld 1500"),
            qPrintable(stand()), 60000);

        QVERIFY(::kill(fenster.pid(), SIGSTOP) == 0);
        int takte = 0;
        QTimer takt;
        QObject::connect(&takt, &QTimer::timeout, [&] { ++takte; });
        takt.start(0);
        const ElementRef gestoppt = desktop.fokusElement(fenster.pid());
        QVERIFY(gestoppt && gestoppt->gleich(*element));
        const auto wert = lesen(desktop, element, ElementAttribut::value);
        takt.stop();
        ::kill(fenster.pid(), SIGCONT);
        QCOMPARE(wert, std::nullopt);
        QVERIFY2(takte > 10, qPrintable(QString::number(takte)));
    }

    void feldwechselNurZwischenablage()
    {
        X11Desktop desktop;
        StilleHinweise hinweise;
        StilleKorrektur korrektur;
        PasteService paste(desktop, *m_settings, hinweise, korrektur);
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, fenster));
        EinfuegeZiel ziel;
        QTRY_VERIFY_WITH_TIMEOUT((ziel = paste.jetzt()).feld != nullptr, 10000);
        QVERIFY(fenster.befehl(QStringLiteral("fokus mehrzeilig")));
        // Between the two fields there is a moment with no focused field at all.
        QTRY_VERIFY([&] {
            const ElementRef jetzt = desktop.fokusElement(fenster.pid());
            return jetzt && !jetzt->gleich(*ziel.feld);
        }());

        QCOMPARE(QCoro::waitFor(paste.ausgeben(QStringLiteral("Diktat"), ziel)), Ausgabeweg::zwischenablage);
        QTRY_COMPARE(text(desktop), QStringLiteral("Diktat"));
        QTest::qWait(300);
        QVERIFY2(!fenster.alles().contains(QStringLiteral("Diktat")), qPrintable(fenster.alles()));
    }

    void kopiertVorDemZuruecklegen()
    {
        X11Desktop desktop;
        StilleHinweise hinweise;
        StilleKorrektur korrektur;
        PasteService paste(desktop, *m_settings, hinweise, korrektur, PasteZeiten {.vorDemZuruecklegen = 1500ms});
        QSignalSpy ruhig(&paste, &PasteService::ruhig);
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(vorne(desktop, fenster));
        desktop.zwischenablageSchreiben(vorher);
        QTRY_COMPARE(inhalt(desktop), vorher);

        QCoro::waitFor(paste.ausgeben(QStringLiteral("Diktat"), paste.jetzt()));
        QTRY_VERIFY2(fenster.hat(QStringLiteral("text: Erste ZeileDiktat")), qPrintable(fenster.alles()));
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        xclip.write("neu kopiert");
        xclip.closeWriteChannel();
        QVERIFY(xclip.waitForFinished());
        // Counted, not awaited: it may have come while the test waited for the text.
        QTRY_VERIFY_WITH_TIMEOUT(!ruhig.isEmpty() && !paste.beschaeftigt(), 10000);
        QCOMPARE(text(desktop), QStringLiteral("neu kopiert"));
    }
};

QTEST_MAIN(TestX11Desktop)
#include "tst_x11desktop.moc"
