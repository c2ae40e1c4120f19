// The tray item as panels that speak StatusNotifierItem see it (KDE Plasma, GNOME with
// its AppIndicator extension): a watcher and host of our own on the real session bus
// takes the item, reads it, follows its changes and clicks it as a panel does.
#include "EngineFakes.h"
#include "app/TraySymbol.h"
#include "core/DictationEngine.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/freedesktop/StatusNotifierItem.h"
#include "ui/UebersichtView.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QTest>

namespace {

const QString itemSchnittstelle = QStringLiteral("org.kde.StatusNotifierItem");

} // namespace

// The panel's side: org.kde.StatusNotifierWatcher with a host registered.
class Leiste final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registriert)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostDa)
    Q_PROPERTY(int ProtocolVersion READ protokoll)

public:
    QStringList items;
    bool host = true;
    int neueSymbole = 0;

    QStringList registriert() const { return items; }
    bool hostDa() const { return host; }
    int protokoll() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& dienst) { items.append(dienst); }
    void RegisterStatusNotifierHost(const QString&) { }
    void symbolNeu() { ++neueSymbole; }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& dienst);
    void StatusNotifierItemUnregistered(const QString& dienst);
    void StatusNotifierHostRegistered();
};

class TestStatusNotifier : public QObject {
    Q_OBJECT

    QDBusConnection m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("leiste"));
    Leiste m_leiste;
    std::unique_ptr<EngineMitFakes> m_welt;
    FakeDesktop m_desktop;

    std::unique_ptr<TraySymbol> menubar()
    {
        return std::make_unique<TraySymbol>(*m_welt->engine, std::make_unique<StatusNotifierItem>(),
            std::make_unique<UebersichtView>(*m_welt->engine, *m_welt->settings, *m_welt->speicher, m_desktop,
                Tastenbeschriftung {}, UebersichtView::Aktionen {}));
    }

    bool leisteStarten() { return m_bus.registerService(StatusNotifierItem::watcherDienst); }
    void leisteBeenden() { m_bus.unregisterService(StatusNotifierItem::watcherDienst); }

    // A call from the panel to the item; the item answers from this thread's event loop.
    QDBusMessage rufen(
        const QString& dienst, const QString& schnittstelle, const QString& methode, const QVariantList& argumente = {})
    {
        QDBusMessage nachricht
            = QDBusMessage::createMethodCall(dienst, StatusNotifierItem::objektPfad, schnittstelle, methode);
        nachricht.setArguments(argumente);
        QDBusPendingCall antwort = m_bus.asyncCall(nachricht, 10000);
        if (!QTest::qWaitFor([&] { return antwort.isFinished(); }, 15000))
            return {};
        return antwort.reply();
    }
    QVariantMap eigenschaften(const QString& dienst)
    {
        const QDBusMessage antwort = rufen(
            dienst, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {itemSchnittstelle});
        if (antwort.type() != QDBusMessage::ReplyMessage || antwort.arguments().isEmpty())
            return {};
        return qdbus_cast<QVariantMap>(antwort.arguments().constFirst());
    }
    // Registered and shown, as the panel saw it.
    bool angemeldet(const TraySymbol& m)
    {
        return QTest::qWaitFor(
            [&] {
                return m_leiste.items.contains(m.trayEintrag().dienstName())
                    && m.trayEintrag().lage() == TrayLage::angezeigt;
            },
            10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_bus.isConnected(), "über scripts/start-test-services starten (Sitzungs-D-Bus)");
        QVERIFY(m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_leiste,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                | QDBusConnection::ExportAllSignals));
        QVERIFY2(leisteStarten(), "eine andere Leiste läuft schon auf dieser Sitzungs-D-Bus");
    }
    void cleanupTestCase()
    {
        leisteBeenden();
        QDBusConnection::disconnectFromBus(QStringLiteral("leiste"));
    }
    void init()
    {
        m_welt = std::make_unique<EngineMitFakes>();
        m_leiste.items.clear();
        m_leiste.host = true;
        if (!m_bus.interface()->isServiceRegistered(StatusNotifierItem::watcherDienst))
            QVERIFY(leisteStarten());
    }
    void cleanup() { m_welt.reset(); }

    // What a panel reads: who we are, a symbolic theme icon it finds by name, the drawn
    // image for panels without it, and the status as tool tip.
    void eigenschaftenUndSymbol()
    {
        const auto m = menubar();
        QVERIFY(angemeldet(*m));
        QVERIFY(!m->trayIconSichtbar()); // no second icon through the XEmbed tray
        const QString dienst = m->trayEintrag().dienstName();
        QVERIFY(m_bus.interface()->isServiceRegistered(dienst));

        const QVariantMap e = eigenschaften(dienst);
        QCOMPARE(e.value(QStringLiteral("Id")).toString(), QStringLiteral("velodikt"));
        QCOMPARE(e.value(QStringLiteral("Title")).toString(), QStringLiteral("Velodikt"));
        QCOMPARE(e.value(QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
        QCOMPARE(e.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(e.value(QStringLiteral("ItemIsMenu")).toBool(), false);
        const QString name = e.value(QStringLiteral("IconName")).toString();
        QCOMPARE(name, QStringLiteral("velodikt-mic-fill-symbolic"));

        // Found by name as the panels look it up: the theme path first, then the system's.
        const QString themenPfad = e.value(QStringLiteral("IconThemePath")).toString();
        QVERIFY2(
            QFileInfo::exists(themenPfad + QStringLiteral("/hicolor/symbolic/apps/") + name + QStringLiteral(".svg")),
            qPrintable(themenPfad));
        QIcon::setThemeSearchPaths({themenPfad, QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QImage gefunden = QIcon::fromTheme(name).pixmap(22, 22).toImage();
        QVERIFY(!gefunden.isNull());
        QVERIFY(gefunden.pixelColor(11, 6).alpha() > 0); // the microphone's head

        const auto bilder = qdbus_cast<QList<SniBild>>(e.value(QStringLiteral("IconPixmap")));
        QVERIFY(!bilder.isEmpty());
        bool mit22 = false;
        for (const SniBild& b : bilder) {
            QCOMPARE(b.argb.size(), b.breite * b.hoehe * 4);
            mit22 |= b.breite == 22 && b.hoehe == 22;
        }
        QVERIFY(mit22);
        // Network byte order: the first byte of a pixel is its alpha.
        const SniBild& klein = bilder.constFirst();
        bool deckend = false;
        for (int i = 0; i < klein.argb.size(); i += 4)
            deckend |= static_cast<uchar>(klein.argb[i]) == 255;
        QVERIFY(deckend);

        const auto tooltip = qdbus_cast<SniTooltip>(e.value(QStringLiteral("ToolTip")));
        QCOMPARE(tooltip.titel, QStringLiteral("Velodikt"));
        QCOMPARE(tooltip.text, m_welt->engine->status());
    }

    // The icon follows the dictation, and panels are told so.
    void symbolFolgtDerAufnahme()
    {
        const auto m = menubar();
        QVERIFY(angemeldet(*m));
        const QString dienst = m->trayEintrag().dienstName();
        QVERIFY(m_bus.connect(dienst, StatusNotifierItem::objektPfad, itemSchnittstelle, QStringLiteral("NewIcon"),
            &m_leiste, SLOT(symbolNeu())));
        const int vorher = m_leiste.neueSymbole;
        m_welt->engine->startRecording(Mode::normal);
        QTRY_VERIFY(m_leiste.neueSymbole > vorher);
        QCOMPARE(eigenschaften(dienst).value(QStringLiteral("IconName")).toString(),
            QStringLiteral("velodikt-mic-fill-badge-xmark-symbolic"));
        const auto tooltip = qdbus_cast<SniTooltip>(eigenschaften(dienst).value(QStringLiteral("ToolTip")));
        QCOMPARE(tooltip.text, m_welt->engine->status());
        m_bus.disconnect(dienst, StatusNotifierItem::objektPfad, itemSchnittstelle, QStringLiteral("NewIcon"),
            &m_leiste, SLOT(symbolNeu()));
    }

    // The panel's click opens the overview at that point, below a top panel and above a
    // bottom one, always on the screen; a second click closes it.
    void klickOeffnetAmPunkt_data()
    {
        QTest::addColumn<QString>("methode");
        QTest::addColumn<QPoint>("punkt");
        QTest::addColumn<bool>("darunter");
        QTest::newRow("oben rechts") << QStringLiteral("Activate") << QPoint(1270, 12) << true;
        QTest::newRow("oben links") << QStringLiteral("Activate") << QPoint(6, 12) << true;
        QTest::newRow("unten in der Mitte") << QStringLiteral("Activate") << QPoint(640, 790) << false;
        QTest::newRow("rechte Taste") << QStringLiteral("ContextMenu") << QPoint(900, 12) << true;
    }
    void klickOeffnetAmPunkt()
    {
        QFETCH(QString, methode);
        QFETCH(QPoint, punkt);
        QFETCH(bool, darunter);
        const auto m = menubar();
        QVERIFY(angemeldet(*m));
        const QString dienst = m->trayEintrag().dienstName();

        QCOMPARE(rufen(dienst, itemSchnittstelle, methode, {punkt.x(), punkt.y()}).type(), QDBusMessage::ReplyMessage);
        QWidget& uebersicht = m->uebersicht();
        QTRY_VERIFY(uebersicht.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&uebersicht));
        const QRect rahmen = uebersicht.geometry();
        const QRect bildschirm = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(bildschirm.contains(rahmen),
            qPrintable(QStringLiteral("%1,%2 %3×%4")
                           .arg(rahmen.x())
                           .arg(rahmen.y())
                           .arg(rahmen.width())
                           .arg(rahmen.height())));
        QVERIFY(rahmen.left() <= punkt.x() && punkt.x() <= rahmen.right());
        if (darunter)
            QVERIFY(rahmen.top() > punkt.y());
        else
            QVERIFY(rahmen.bottom() < punkt.y());

        QCOMPARE(rufen(dienst, itemSchnittstelle, methode, {punkt.x(), punkt.y()}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(!uebersicht.isVisible());
    }

    // Panels come and go: without one (or without a host) the XEmbed tray icon stands in;
    // a panel that starts later gets the item again.
    void leisteKommtUndGeht()
    {
        const auto m = menubar();
        QVERIFY(angemeldet(*m));
        leisteBeenden();
        QTRY_COMPARE(m->trayEintrag().lage(), TrayLage::ohneLeiste);
        QTRY_VERIFY(m->trayIconSichtbar());

        m_leiste.items.clear();
        QVERIFY(leisteStarten());
        QVERIFY(angemeldet(*m));
        QTRY_VERIFY(!m->trayIconSichtbar());

        leisteBeenden();
        QTRY_VERIFY(m->trayIconSichtbar());
        m_leiste.host = false;
        m_leiste.items.clear();
        QVERIFY(leisteStarten());
        QTRY_VERIFY(m_leiste.items.contains(m->trayEintrag().dienstName()));
        QTRY_COMPARE(m->trayEintrag().lage(), TrayLage::ohneAnzeige);
        QVERIFY(m->trayIconSichtbar());
        // The host appears: the panel says so, and the item is shown there alone.
        m_leiste.host = true;
        Q_EMIT m_leiste.StatusNotifierHostRegistered();
        QTRY_COMPARE(m->trayEintrag().lage(), TrayLage::angezeigt);
        QTRY_VERIFY(!m->trayIconSichtbar());
    }
};

QTEST_MAIN(TestStatusNotifier)
#include "tst_statusnotifier.moc"
