/*
 * Publishes the program's tray item on the session bus and keeps it registered with the watcher
 * service that panels use. Panels read properties and call slots on SniAdapter, which takes its
 * values from StatusNotifierItem and turns clicks into the item's aktiviert signal. Registration
 * is a chain of asynchronous calls: pruefen() asks whether the watcher runs, anmelden() claims a
 * bus name and registers, hostPruefen() asks whether a panel shows items, and melden() announces
 * the outcome. The chain shares the counter m_anmeldung: a new attempt raises it, and state
 * answers that carry an older number are dropped.
 */
#include "StatusNotifierItem.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Panels and the bus answer at once or never; the item must not wait on them.
constexpr int fristMs = 3000;

const QString watcherPfad = QStringLiteral("/StatusNotifierWatcher");
const QString watcherSchnittstelle = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

// Packs the rows without gaps, so the array holds width × height × 4 bytes: a 22 × 22 image gives
// 1936. A null image gives 0 × 0 and an empty array.
SniBild SniBild::aus(const QImage& bild)
{
    const QImage argb = bild.convertToFormat(QImage::Format_ARGB32);
    SniBild b {argb.width(), argb.height(), QByteArray(argb.width() * argb.height() * 4, Qt::Uninitialized)};
    auto* ziel = reinterpret_cast<quint32*>(b.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* zeile = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        // ARGB32 keeps a pixel as one native 32-bit number; big-endian order puts alpha first on
        // any machine, so 0x80FF0000 becomes the bytes 80 FF 00 00.
        for (int x = 0; x < argb.width(); ++x)
            *ziel++ = qToBigEndian(zeile[x]);
    }
    return b;
}

// qDBusRegisterMetaType() derives the D-Bus signature, here (iiay), from this operator. The field
// order is therefore part of the protocol and must match operator>>.
QDBusArgument& operator<<(QDBusArgument& argument, const SniBild& bild)
{
    argument.beginStructure();
    argument << bild.breite << bild.hoehe << bild.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniBild& bild)
{
    argument.beginStructure();
    argument >> bild.breite >> bild.hoehe >> bild.argb;
    argument.endStructure();
    return argument;
}

// Gives the signature (sa(iiay)ss); the nested list relies on the operators of SniBild.
QDBusArgument& operator<<(QDBusArgument& argument, const SniTooltip& tooltip)
{
    argument.beginStructure();
    argument << tooltip.symbolName << tooltip.bilder << tooltip.titel << tooltip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniTooltip& tooltip)
{
    argument.beginStructure();
    argument >> tooltip.symbolName >> tooltip.bilder >> tooltip.titel >> tooltip.text;
    argument.endStructure();
    return argument;
}

// The item's interface as the protocol names it.
class SniAdapter final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<SniBild> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ leer)
    Q_PROPERTY(QList<SniBild> OverlayIconPixmap READ keineBilder)
    Q_PROPERTY(QString AttentionIconName READ leer)
    Q_PROPERTY(QList<SniBild> AttentionIconPixmap READ keineBilder)
    Q_PROPERTY(QString AttentionMovieName READ leer)
    Q_PROPERTY(SniTooltip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)

public:
    // As a child of the item, the adaptor is exported with it by registerObject(), can be found
    // again with findChild() and is deleted together with it.
    explicit SniAdapter(StatusNotifierItem& item)
        : QDBusAbstractAdaptor(&item)
        , m_item(item)
    { }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("velodikt"); }
    QString title() const { return QStringLiteral("Velodikt"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return StatusNotifierItem::symbolOrdner(); }
    QString iconName() const { return m_item.symbolName(); }
    QList<SniBild> iconPixmap() const { return m_item.symbolBilder(); }
    QString leer() const { return {}; }
    QList<SniBild> keineBilder() const { return {}; }
    SniTooltip toolTip() const { return {m_item.symbolName(), {}, title(), m_item.tooltipText()}; }
    bool itemIsMenu() const { return false; }

public Q_SLOTS:
    void Activate(int x, int y) { Q_EMIT m_item.aktiviert({x, y}); }
    // The overview holds everything a menu would; every click opens it.
    void SecondaryActivate(int x, int y) { Q_EMIT m_item.aktiviert({x, y}); }
    void ContextMenu(int x, int y) { Q_EMIT m_item.aktiviert({x, y}); }
    // Scrolling has no effect, but with the method present a panel's call gets a normal reply
    // instead of an error.
    void Scroll(int, const QString&) { }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem& m_item;
};

// Exports the object before contacting the watcher, so a panel reacting to the registration finds
// the properties ready. The process id in the bus name, e.g. org.kde.StatusNotifierItem-4711-1,
// keeps two running instances apart.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : TrayEintrag(parent)
    , m_bus(std::move(bus))
    , m_dienstName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
{
    qDBusRegisterMetaType<SniBild>();
    qDBusRegisterMetaType<QList<SniBild>>();
    qDBusRegisterMetaType<SniTooltip>();
    new SniAdapter(*this);
    if (!m_bus.isConnected() || !m_bus.registerObject(objektPfad, this)) {
        qCWarning(lcApp) << "Kein Symbol über StatusNotifierItem: die Sitzungs-D-Bus ist nicht erreichbar.";
        // Queued, so whoever creates the item can connect to geprueft afterwards and still receive
        // this result.
        QMetaObject::invokeMethod(
            this, [this] { melden(TrayLage::ohneLeiste); }, Qt::QueuedConnection);
        return;
    }
    m_dienstWaechter = new QDBusServiceWatcher(watcherDienst, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_dienstWaechter, &QDBusServiceWatcher::serviceRegistered, this, [this] { anmelden(); });
    connect(m_dienstWaechter, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Drops answers still under way, which could otherwise replace ohneLeiste with the state
        // of a watcher that is gone.
        ++m_anmeldung;
        melden(TrayLage::ohneLeiste);
    });
    // A panel may come up after the watcher; asking again then can turn ohneAnzeige into
    // angezeigt.
    m_bus.connect(watcherDienst, watcherPfad, watcherSchnittstelle, QStringLiteral("StatusNotifierHostRegistered"),
        this, SLOT(hostPruefen()));
    // The service watcher reports only changes, so one that already runs must be asked for. Asking
    // after the connections are made leaves no gap in which a start goes unnoticed.
    pruefen();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The pointer is null when the object could not be registered, and then there is nothing to
    // take back.
    if (m_dienstWaechter) {
        m_bus.unregisterObject(objektPfad);
        if (m_nameGehoert)
            rufen(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"), {m_dienstName});
    }
}

// Returns at once; the answer, or an error after fristMs, arrives through finished. The watcher is
// deleted once control is back in the event loop, so slots connected by callers can still read it,
// but its pointer must not be kept.
QDBusPendingCallWatcher* StatusNotifierItem::rufen(const QString& dienst, const QString& pfad,
    const QString& schnittstelle, const QString& methode, const QVariantList& argumente)
{
    QDBusMessage nachricht = QDBusMessage::createMethodCall(dienst, pfad, schnittstelle, methode);
    nachricht.setArguments(argumente);
    auto* antwort = new QDBusPendingCallWatcher(m_bus.asyncCall(nachricht, fristMs), this);
    connect(antwort, &QDBusPendingCallWatcher::finished, antwort, &QObject::deleteLater);
    return antwort;
}

// If the watcher service appears while the question is open, anmelden() raises the number and this
// answer is ignored, which avoids a second registration.
void StatusNotifierItem::pruefen()
{
    const int anmeldung = ++m_anmeldung;
    auto* antwort = rufen(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {watcherDienst});
    connect(antwort, &QDBusPendingCallWatcher::finished, this, [this, anmeldung](QDBusPendingCallWatcher* a) {
        if (anmeldung != m_anmeldung)
            return;
        const QDBusPendingReply<bool> hatBesitzer = *a;
        if (hatBesitzer.isValid() && hatBesitzer.value())
            anmelden();
        else
            melden(TrayLage::ohneLeiste);
    });
}

// Claims the bus name unless it is already held, then registers through weiter(). A refused name
// does not end the attempt, and a name once granted is reused when the watcher restarts.
void StatusNotifierItem::anmelden()
{
    const int anmeldung = ++m_anmeldung;
    auto weiter = [this, anmeldung] {
        // Without the name, panels take the object path and the sender instead.
        auto* antwort = rufen(watcherDienst, watcherPfad, watcherSchnittstelle,
            QStringLiteral("RegisterStatusNotifierItem"), {m_nameGehoert ? m_dienstName : objektPfad});
        connect(antwort, &QDBusPendingCallWatcher::finished, this, [this, anmeldung](QDBusPendingCallWatcher* a) {
            if (anmeldung != m_anmeldung)
                return;
            if (a->isError()) {
                qCWarning(lcApp).noquote() << "Die Leiste hat das Symbol nicht angenommen:" << a->error().message();
                const auto art = a->error().type();
                // Silence and refusal are told apart: a timeout gives keineAntwort, another error
                // ohneAnzeige.
                melden(art == QDBusError::NoReply || art == QDBusError::Timeout ? TrayLage::keineAntwort
                                                                                : TrayLage::ohneAnzeige);
                return;
            }
            // Acceptance only means that the watcher knows the item; whether a panel displays it
            // is a separate question.
            hostPruefen();
        });
    };
    if (m_nameGehoert) {
        weiter();
        return;
    }
    // The name panels expect; asked for without waiting (the bus answers on its own time).
    auto* antwort = rufen(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"), {m_dienstName, 4u});
    // No attempt check here, since owning the name does not depend on the watcher. If a newer
    // attempt has begun, the number captured in weiter() still discards the answer to this
    // registration.
    connect(antwort, &QDBusPendingCallWatcher::finished, this, [this, weiter](QDBusPendingCallWatcher* a) {
        const QDBusPendingReply<uint> ergebnis = *a;
        // 1: now ours; 4: ours already.
        m_nameGehoert = ergebnis.isValid() && (ergebnis.value() == 1 || ergebnis.value() == 4);
        if (!m_nameGehoert)
            qCWarning(lcApp).noquote() << "Der Name" << m_dienstName
                                       << "ist vergeben; das Symbol meldet sich ohne ihn an.";
        weiter();
    });
}

// Takes the current number without raising it, because the question belongs to the running
// attempt. A new attempt or the loss of the watcher makes its answer void.
void StatusNotifierItem::hostPruefen()
{
    const int anmeldung = m_anmeldung;
    auto* antwort = rufen(watcherDienst, watcherPfad, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), {watcherSchnittstelle, QStringLiteral("IsStatusNotifierHostRegistered")});
    connect(antwort, &QDBusPendingCallWatcher::finished, this, [this, anmeldung](QDBusPendingCallWatcher* a) {
        if (anmeldung != m_anmeldung)
            return;
        const QDBusPendingReply<QDBusVariant> wert = *a;
        // Errors other than a timeout fail isValid() below and count as ohneAnzeige, like a plain
        // false.
        if (a->isError() && (a->error().type() == QDBusError::NoReply || a->error().type() == QDBusError::Timeout))
            melden(TrayLage::keineAntwort);
        else
            melden(wert.isValid() && wert.value().variant().toBool() ? TrayLage::angezeigt : TrayLage::ohneAnzeige);
    });
}

// Stores the state before emitting, so a slot that calls lage() sees the new value. The signal is
// sent even when the state has not changed.
void StatusNotifierItem::melden(TrayLage lage)
{
    m_lage = lage;
    Q_EMIT geprueft(lage);
}

// Name and images are both replaced before NewIcon goes out, so a panel that reads them on the
// signal gets a matching pair.
void StatusNotifierItem::setSymbol(const QString& name, const QList<QImage>& bilder)
{
    m_symbolName = name;
    m_bilder.clear();
    for (const QImage& bild : bilder)
        m_bilder.append(SniBild::aus(bild));
    if (auto* adapter = findChild<SniAdapter*>())
        Q_EMIT adapter->NewIcon();
}

void StatusNotifierItem::setTooltip(const QString& text)
{
    // exchange() stores the new text and returns the old one; an unchanged text sends no signal.
    if (std::exchange(m_tooltip, text) == text)
        return;
    if (auto* adapter = findChild<SniAdapter*>())
        Q_EMIT adapter->NewToolTip();
}

// A program in /opt/velodikt/bin yields /opt/velodikt/share/icons. Without hicolor/symbolic/apps
// below it the result is empty, and so is the IconThemePath that panels read.
QString StatusNotifierItem::symbolOrdner()
{
    // Installed or in the build tree, the icons lie beside the program as in a prefix.
    const QString ordner = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons"));
    return QFileInfo(ordner + QStringLiteral("/hicolor/symbolic/apps")).isDir() ? ordner : QString();
}

#include "StatusNotifierItem.moc"
