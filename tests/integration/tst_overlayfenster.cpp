// The overlay's window on a real X server (Xvfb with a window manager): where it appears,
// what it draws, and which clicks it takes. Clicks are sent with XTest like a user's mouse.
#include "EngineFakes.h"
#include "core/DictationEngine.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/x11/X11Display.h"
#include "ui/EngineAnzeige.h"
#include "ui/LiveOverlay.h"
#include "ui/OverlayFenster.h"
#include "ui/PegelAnzeige.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

using namespace std::chrono_literals;

namespace {

// The window of whatever the user works in, under the overlay.
class Unterlage final : public QWidget {
public:
    int klicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++klicks; }
};

// The X server's one screen split into two monitors side by side while it lives, as a
// desktop with two displays shows it to applications (RandR monitors).
class ZweiBildschirme {
public:
    ZweiBildschirme()
    {
        xrandr({QStringLiteral("--setmonitor"), QStringLiteral("links"), QStringLiteral("640/170x800/212+0+0"),
            QStringLiteral("screen")});
        xrandr({QStringLiteral("--setmonitor"), QStringLiteral("rechts"), QStringLiteral("640/170x800/212+640+0"),
            QStringLiteral("none")});
    }
    ~ZweiBildschirme()
    {
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("rechts")});
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("links")});
        [[maybe_unused]] const bool einer
            = QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 10000);
    }
    ZweiBildschirme(const ZweiBildschirme&) = delete;
    ZweiBildschirme& operator=(const ZweiBildschirme&) = delete;

    bool bereit() const
    {
        return QTest::qWaitFor(
            [] {
                const auto screens = QGuiApplication::screens();
                return screens.size() == 2 && screens[0]->geometry().width() == 640
                    && screens[1]->geometry().width() == 640;
            },
            10000);
    }

private:
    static void xrandr(const QStringList& argumente)
    {
        QProcess p;
        p.start(QStringLiteral("xrandr"), argumente);
        p.waitForFinished();
    }
};

bool aehnlich(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
        && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

class TestOverlayFenster : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineMitFakes> m_welt;
    std::unique_ptr<PegelAnzeige> m_pegel;
    std::unique_ptr<EngineAnzeige> m_anzeige;
    std::unique_ptr<LiveOverlay> m_overlay;
    OverlayFenster* m_fenster = nullptr;
    std::unique_ptr<Unterlage> m_unterlage;
    int m_geklickt = 0;
    bool m_durchsichtig = true; // as with a compositor

    QRect flaeche() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Waits until the window stands where the overlay put it, drawn.
    bool steht(int hoehe)
    {
        return QTest::qWaitFor(
            [&] { return m_fenster && m_fenster->isVisible() && m_fenster->geometry().height() == hoehe; }, 10000);
    }
    // Waits until the screen shows about that colour at that point (drawing is asynchronous).
    bool zeigt(QPoint wo, QColor farbe)
    {
        return QTest::qWaitFor(
            [&] { return aehnlich(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(wo), farbe); },
            10000);
    }
    QImage bildschirmfoto()
    {
        // What was just drawn is on the screen once two looks, each after the events that came
        // meanwhile, agree.
        QImage bild = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        int blicke = 0;
        QTest::qWaitFor(
            [&] {
                if (blicke++ == 0)
                    return false;
                QImage jetzt = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                const bool gleich = jetzt == bild;
                bild = std::move(jetzt);
                return gleich && blicke > 2;
            },
            5000);
        // For a look by eye: VELODIKT_TEST_BILDER=<folder>.
        if (const QString ordner = qEnvironmentVariable("VELODIKT_TEST_BILDER"); !ordner.isEmpty())
            bild.copy(m_fenster->geometry().adjusted(-20, -20, 20, 20))
                .save(ordner + QLatin1Char('/') + QLatin1String(QTest::currentTestFunction()) + QStringLiteral(".png"));
        return bild;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "über scripts/start-test-services starten"); }

    void init()
    {
        m_welt = std::make_unique<EngineMitFakes>();
        m_pegel = std::make_unique<PegelAnzeige>();
        m_anzeige = std::make_unique<EngineAnzeige>(*m_pegel);
        m_fenster = nullptr;
        m_durchsichtig = true;
        m_overlay = std::make_unique<LiveOverlay>(
            *m_welt->engine, *m_anzeige, *m_pegel, *m_welt->settings, [this](LiveOverlay& overlay) {
                auto fenster = std::make_unique<OverlayFenster>(overlay, m_durchsichtig, X11Display::eingabeFlaeche);
                m_fenster = fenster.get();
                return fenster;
            });
        m_geklickt = 0;
        m_overlay->setBeimKlick([this] { ++m_geklickt; });
        m_unterlage = std::make_unique<Unterlage>();
        m_unterlage->setWindowTitle(QStringLiteral("Unterlage"));
        // A colour the overlay never draws, to tell it apart.
        QPalette gruen = m_unterlage->palette();
        gruen.setColor(QPalette::Window, QColor(0, 128, 64));
        m_unterlage->setPalette(gruen);
        m_unterlage->setAutoFillBackground(true);
        m_unterlage->showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(m_unterlage.get()));
        m_unterlage->activateWindow();
        QTRY_VERIFY(m_unterlage->isActiveWindow());
    }
    void cleanup()
    {
        m_overlay.reset();
        m_unterlage.reset();
        m_anzeige.reset();
        m_pegel.reset();
        m_welt.reset();
    }

    void hoertZuPille()
    {
        m_overlay->pilleSetzen(true, false);
        QVERIFY(steht(50));
        const HoertZuPille* pille = m_fenster->inhalt()->hoertZuPille();
        QCOMPARE(m_fenster->width(), pille->sizeHint().width() + 20);
        QCOMPARE(m_fenster->geometry().center().x(), flaeche().center().x());
        QCOMPARE(m_fenster->geometry().bottom() + 1, flaeche().bottom() + 1 - 28);
        // One element for assistive technologies, a button while listening.
        QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(const_cast<HoertZuPille*>(pille));
        QVERIFY(zugang);
        QCOMPARE(zugang->role(), QAccessible::Button);
        QCOMPARE(zugang->text(QAccessible::Name), QStringLiteral("Velodikt hört zu"));
        QCOMPARE(zugang->text(QAccessible::Description), QStringLiteral("Klicken beendet die Aufnahme"));
        QCOMPARE(zugang->childCount(), 0);

        // The capsule is purple where the padding is.
        const QRectF kapsel = pille->kapsel();
        const QPoint innen = pille->mapToGlobal(QPointF(kapsel.left() + 8, kapsel.center().y())).toPoint();
        bildschirmfoto();
        QVERIFY(zeigt(innen, OverlayFarben::lila));

        // Never focused, never activating.
        QVERIFY(!m_fenster->isActiveWindow());
        QVERIFY(m_unterlage->isActiveWindow());

        // A click on the listening pill stops, and does not reach the window below.
        XTestEingabe::klicken(pille->mapToGlobal(kapsel.center()).toPoint());
        QTRY_COMPARE(m_geklickt, 1);
        QTest::qWait(100);
        QCOMPARE(m_unterlage->klicks, 0);
    }

    // Without a compositor the window is cut to its shapes: no black corners, and clicks
    // beside the pill reach the window below.
    void ohneCompositorNurDieForm()
    {
        m_durchsichtig = false;
        m_overlay->pilleSetzen(true, false);
        QVERIFY(steht(50));
        bildschirmfoto();
        const HoertZuPille* pille = m_fenster->inhalt()->hoertZuPille();
        const QPoint innen
            = pille->mapToGlobal(QPointF(pille->kapsel().left() + 8, pille->kapsel().center().y())).toPoint();
        QVERIFY(zeigt(innen, OverlayFarben::lila));
        const QPoint ecke = m_fenster->mapToGlobal(QPoint(1, 1));
        QVERIFY(zeigt(ecke, m_unterlage->palette().color(QPalette::Window)));

        XTestEingabe::klicken(ecke);
        QTRY_COMPARE(m_unterlage->klicks, 1);
        XTestEingabe::klicken(pille->mapToGlobal(pille->kapsel().center()).toPoint());
        QTRY_COMPARE(m_geklickt, 1);
    }

    void schreibtLaesstKlicksDurch()
    {
        m_overlay->pilleSetzen(false, true);
        QVERIFY(steht(50));
        const HoertZuPille* pille = m_fenster->inhalt()->hoertZuPille();
        QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(const_cast<HoertZuPille*>(pille));
        QCOMPARE(zugang->role(), QAccessible::StaticText);
        QCOMPARE(zugang->text(QAccessible::Name), QStringLiteral("Velodikt schreibt"));
        QVERIFY(zugang->text(QAccessible::Description).isEmpty());
        QVERIFY(zugang->actionInterface()->actionNames().isEmpty());
        zugang->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_geklickt, 0);
        bildschirmfoto();
        XTestEingabe::klicken(pille->mapToGlobal(pille->kapsel().center()).toPoint());
        QTRY_COMPARE(m_unterlage->klicks, 1);
        QCOMPARE(m_geklickt, 0);
    }

    void hinweisUeberDerPille()
    {
        m_overlay->pilleSetzen(true, false);
        int gedrueckt = 0;
        m_overlay->hinweis({QStringLiteral("Text liegt in der Zwischenablage"), QStringLiteral("edit-paste"),
                               QStringLiteral("Einfügen")},
            10s, [&] { ++gedrueckt; });
        QVERIFY(steht(94));
        bildschirmfoto();
        const HinweisPille* hinweis = m_fenster->inhalt()->hinweisPille();
        const HoertZuPille* pille = m_fenster->inhalt()->hoertZuPille();
        QVERIFY(hinweis->isVisible());
        QCOMPARE(hinweis->height(), 44);
        QVERIFY(hinweis->mapToGlobal(QPoint(0, 0)).y() < pille->mapToGlobal(QPoint(0, 0)).y());

        QPushButton* knopf = hinweis->knopf();
        QVERIFY(knopf->isVisible());
        QCOMPARE(knopf->text(), QStringLiteral("Einfügen"));
        XTestEingabe::klicken(knopf->mapToGlobal(knopf->rect().center()));
        QTRY_COMPARE(gedrueckt, 1);
        QVERIFY(steht(50)); // the hint is gone, the pill stays
    }

    void hinweisOhneKnopfLaesstKlicksDurch()
    {
        m_overlay->hinweis({QStringLiteral("Kopiert"), QStringLiteral("emblem-ok"), std::nullopt}, 10s);
        QVERIFY(steht(44));
        QVERIFY(!m_fenster->inhalt()->hinweisPille()->knopf()->isVisible());
        XTestEingabe::klicken(m_fenster->geometry().center());
        QTRY_COMPARE(m_unterlage->klicks, 1);
    }

    // Only what acts on a click takes it: the transparent margins and a hint without a
    // button let clicks through to the window below, with a compositor as without one.
    void klicksNurWoEtwasGeschieht_data()
    {
        QTest::addColumn<bool>("compositor");
        QTest::newRow("ohne Compositor") << false;
        QTest::newRow("mit Compositor") << true;
    }
    void klicksNurWoEtwasGeschieht()
    {
        QFETCH(bool, compositor);
        QProcess xcompmgr;
        auto beenden = qScopeGuard([&] {
            xcompmgr.kill();
            xcompmgr.waitForFinished();
            QTRY_VERIFY(!X11Display::compositorLaeuft());
        });
        if (compositor) {
            xcompmgr.start(QStringLiteral("xcompmgr"), QStringList {});
            QVERIFY2(xcompmgr.waitForStarted(), "xcompmgr fehlt (scripts/install-deps)");
            QTRY_VERIFY_WITH_TIMEOUT(X11Display::compositorLaeuft(), 10000);
        }
        m_durchsichtig = X11Display::compositorLaeuft();
        QCOMPARE(m_durchsichtig, compositor);

        m_overlay->pilleSetzen(true, false);
        m_overlay->hinweis({QStringLiteral("Kopiert"), QStringLiteral("emblem-ok"), std::nullopt}, 30s);
        QVERIFY(steht(94));
        // The hint may widen the window a moment later; the points below are taken after.
        QTRY_COMPARE(m_fenster->width(), m_fenster->natuerlicheBreite());
        bildschirmfoto();
        const HoertZuPille* pille = m_fenster->inhalt()->hoertZuPille();
        const HinweisPille* hinweis = m_fenster->inhalt()->hinweisPille();
        const QPoint rand = m_fenster->mapToGlobal(QPoint(2, m_fenster->height() - 3));
        const QPoint aufDemHinweis = hinweis->mapToGlobal(hinweis->rect().center());
        const QPoint aufDerPille = pille->mapToGlobal(pille->kapsel().center()).toPoint();
        // The window is there (under the margin too), the clicks are not its.
        QVERIFY(m_fenster->geometry().contains(rand));
        XTestEingabe::klicken(rand);
        QTRY_COMPARE(m_unterlage->klicks, 1);
        XTestEingabe::klicken(aufDemHinweis);
        QTRY_COMPARE(m_unterlage->klicks, 2);
        XTestEingabe::klicken(aufDerPille);
        QTRY_COMPARE(m_geklickt, 1);
        QCOMPARE(m_unterlage->klicks, 2);

        // A hint with a button takes its click; the margin still lets clicks through.
        int gedrueckt = 0;
        m_overlay->hinweis({QStringLiteral("Text liegt in der Zwischenablage"), QStringLiteral("edit-paste"),
                               QStringLiteral("Einfügen")},
            30s, [&] { ++gedrueckt; });
        QTRY_VERIFY(hinweis->knopf()->isVisible());
        // The wider hint widens the window a moment later.
        QTRY_COMPARE(m_fenster->width(), m_fenster->natuerlicheBreite());
        XTestEingabe::klicken(hinweis->knopf()->mapToGlobal(hinweis->knopf()->rect().center()));
        QTRY_COMPARE(gedrueckt, 1);
        QVERIFY(steht(50));
        XTestEingabe::klicken(m_fenster->mapToGlobal(QPoint(2, m_fenster->height() - 3)));
        QTRY_COMPARE(m_unterlage->klicks, 3);
        QCOMPARE(m_geklickt, 1);
    }

    // The overlay shows on the screen of the window being dictated into; without one, on
    // the screen under the pointer.
    void aufDemBildschirmDesFensters_data()
    {
        QTest::addColumn<std::optional<QPoint>>("fenster");
        QTest::addColumn<QPoint>("zeiger");
        QTest::addColumn<int>("mitte");
        QTest::newRow("Fenster rechts") << std::optional(QPoint(900, 400)) << QPoint(100, 100) << 960;
        QTest::newRow("Fenster links") << std::optional(QPoint(300, 400)) << QPoint(1000, 100) << 320;
        QTest::newRow("ohne Fenster, Zeiger rechts") << std::optional<QPoint>() << QPoint(1000, 100) << 960;
        QTest::newRow("Fenster außerhalb, Zeiger links") << std::optional(QPoint(3000, 400)) << QPoint(10, 10) << 320;
    }
    void aufDemBildschirmDesFensters()
    {
        QFETCH(std::optional<QPoint>, fenster);
        QFETCH(QPoint, zeiger);
        QFETCH(int, mitte);
        ZweiBildschirme bildschirme;
        QVERIFY2(bildschirme.bereit(), "xrandr fehlt (scripts/install-deps) oder der X-Server kennt keine Monitore");
        XTestEingabe::zeigerNach(zeiger);
        QTRY_COMPARE(QCursor::pos(), zeiger);

        m_overlay = std::make_unique<LiveOverlay>(
            *m_welt->engine, *m_anzeige, *m_pegel, *m_welt->settings,
            [this](LiveOverlay& overlay) {
                auto f = std::make_unique<OverlayFenster>(overlay, true, X11Display::eingabeFlaeche);
                m_fenster = f.get();
                return f;
            },
            [fenster] { return LiveOverlay::bildschirmBei(fenster); });
        m_overlay->pilleSetzen(true, false);
        QVERIFY(steht(50));
        // (QRect's centre rounds down.)
        QTRY_VERIFY2(std::abs(m_fenster->geometry().center().x() - mitte) <= 1,
            qPrintable(QString::number(m_fenster->geometry().center().x())));
        QCOMPARE(m_fenster->geometry().bottom() + 1, 800 - 28);
    }

    void liveKarte()
    {
        m_overlay->pilleSetzen(true, false);
        m_anzeige->setLiveText(true);
        QVERIFY(steht(96));
        bildschirmfoto();
        const LiveOverlayView* karte = m_fenster->inhalt()->liveView();
        QVERIFY(karte->isVisible());
        QVERIFY(!m_fenster->inhalt()->hoertZuPille()->isVisible());
        QCOMPARE(karte->angezeigterText(), QStringLiteral("Hört zu … Klick = Stopp"));
        QCOMPARE(m_fenster->width(), 640); // 620 and its padding, at most 640
        XTestEingabe::klicken(karte->mapToGlobal(karte->rect().center() + QPoint(0, 20)));
        QTRY_COMPARE(m_geklickt, 1);

        m_overlay->pilleSetzen(false, false);
        QTRY_COMPARE(karte->angezeigterText(), QStringLiteral("Ich höre zu…"));
        m_anzeige->setLiveText(false);
        QTRY_VERIFY(!m_fenster->isVisible());
    }
};

QTEST_MAIN(TestOverlayFenster)
#include "tst_overlayfenster.moc"
