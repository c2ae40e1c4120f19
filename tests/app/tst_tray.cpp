// The tray item in a real system tray: a small XEmbed tray (trayer) runs at the top right
// of the test X server, as a desktop panel would.
#include "EngineFakes.h"
#include "app/MenubarController.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeDesktop.h"
#include "ui/MenubarView.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

class TestTray : public QObject {
    Q_OBJECT

    QProcess m_tray;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "über scripts/start-test-services starten");
        m_tray.start(QStringLiteral("trayer"),
            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("24"),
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
        MenubarController menubar(*welt.engine,
            std::make_unique<MenubarView>(
                *welt.engine, *welt.settings, *welt.defaults, desktop, MenubarView::Aktionen {}));
        QVERIFY(menubar.statusItem().isVisible());
        // Embedded in the tray at the top right.
        const QRect bildschirm = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY_WITH_TIMEOUT(menubar.statusItem().geometry().left() > bildschirm.width() / 2, 10000);
        const QRect symbol = menubar.statusItem().geometry();
        QVERIFY(symbol.top() < 30);
        QTest::qWait(200); // the tray draws the embedded icon

        XTestEingabe::klicken(symbol.center());
        QWidget& popover = menubar.popover();
        QTRY_VERIFY(popover.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        // Below the item, inside the screen.
        QVERIFY(popover.geometry().top() > symbol.bottom());
        QVERIFY(bildschirm.contains(popover.geometry()));
        QVERIFY(popover.geometry().left() <= symbol.center().x() && symbol.center().x() <= popover.geometry().right());
        // For a look by eye: VELODIKT_TEST_BILDER=<folder>.
        if (const QString ordner = qEnvironmentVariable("VELODIKT_TEST_BILDER"); !ordner.isEmpty()) {
            QTest::qWait(200);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, bildschirm.width() - 400, 0, 400, popover.geometry().bottom() + 10)
                .save(ordner + QStringLiteral("/tray.png"));
        }

        // Clicking the item again closes it (and the same click does not open it again).
        XTestEingabe::klicken(symbol.center());
        QTRY_VERIFY(!popover.isVisible());
        QTest::qWait(500);
        QVERIFY(!popover.isVisible());
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
