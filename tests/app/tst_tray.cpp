// The tray item in a real system tray: a small XEmbed tray (trayer) runs along the top of the
// test X server with its icons on the right, as a desktop panel would. (The window manager
// stretches docks to the full width; a narrower tray would race with it.)
#include "EngineFakes.h"
#include "app/TraySymbol.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "platform/Plattform.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "ui/UebersichtView.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

class TestTray : public QObject {
    Q_OBJECT

    QProcess m_tray;

    // The window Qt made for the tray icon.
    static unsigned long trayFenster()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QSystemTrayIconSys"))
                return w->internalWinId();
        return 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "über scripts/start-test-services starten");
        m_tray.start(QStringLiteral("trayer"),
            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("percent"), QStringLiteral("--width"),
                QStringLiteral("100"), QStringLiteral("--height"), QStringLiteral("24"),
                QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--expand"),
                QStringLiteral("false")});
        QVERIFY(m_tray.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }
    void cleanupTestCase()
    {
        m_tray.kill();
        m_tray.waitForFinished();
    }

    void klickOeffnetUndSchliesst()
    {
        EngineMitFakes welt;
        FakeDesktop desktop;
        TraySymbol tray(*welt.engine, Plattform::trayEintrag(),
            std::make_unique<UebersichtView>(*welt.engine, *welt.settings, *welt.speicher, desktop,
                Tastenbeschriftung {}, UebersichtView::Aktionen {}));
        // Shown once it is clear that no StatusNotifierItem panel runs.
        QTRY_VERIFY(tray.trayIconSichtbar());
        // Embedded in the tray at the top right.
        const QRect bildschirm = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY_WITH_TIMEOUT(tray.trayIcon()->geometry().left() > bildschirm.width() / 2, 10000);
        // A click lands on the icon only once the tray shows it where it says it is.
        const auto gezeigt
            = [&] { return XTestEingabe::fensterBei(tray.trayIcon()->geometry().center()) == trayFenster(); };
        if (!QTest::qWaitFor(gezeigt, 20000)) {
            QProcess baum;
            baum.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
            baum.waitForFinished();
            qWarning().noquote() << baum.readAll();
        }
        QVERIFY2(gezeigt(),
            qPrintable(QStringLiteral("Symbol bei %1,%2: Fenster %3 statt %4")
                           .arg(tray.trayIcon()->geometry().center().x())
                           .arg(tray.trayIcon()->geometry().center().y())
                           .arg(XTestEingabe::fensterBei(tray.trayIcon()->geometry().center()))
                           .arg(trayFenster())));
        const QRect symbol = tray.trayIcon()->geometry();
        QVERIFY(symbol.top() < 30);

        XTestEingabe::klicken(symbol.center());
        QWidget& uebersicht = tray.uebersicht();
        QTRY_VERIFY(uebersicht.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&uebersicht));
        // Below the item, inside the screen.
        QVERIFY(uebersicht.geometry().top() > symbol.bottom());
        QVERIFY(bildschirm.contains(uebersicht.geometry()));
        QVERIFY(uebersicht.geometry().left() <= symbol.center().x()
            && symbol.center().x() <= uebersicht.geometry().right());
        // For a look by eye: VELODIKT_TEST_BILDER=<folder>.
        if (const QString ordner = qEnvironmentVariable("VELODIKT_TEST_BILDER"); !ordner.isEmpty()) {
            QTest::qWait(200);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, bildschirm.width() - 400, 0, 400, uebersicht.geometry().bottom() + 10)
                .save(ordner + QStringLiteral("/tray.png"));
        }

        // Clicking the item again closes it (and the same click does not open it again).
        XTestEingabe::klicken(symbol.center());
        QTRY_VERIFY(!uebersicht.isVisible());
        QTest::qWait(500);
        QVERIFY(!uebersicht.isVisible());
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
