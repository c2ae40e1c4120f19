/*
 * Opens a remote desktop session with three portal requests in a fixed order, CreateSession,
 * SelectDevices and Start, and sends key events through it one at a time. The constructor starts
 * anmelden(), a coroutine that leads to bereit or abgelehnt unless the session or the object goes
 * away meanwhile. geschlossen() clears the session's state and starts it again. Keys accepted in
 * bereit wait in m_tasten until weiter() sends them.
 */
#include "PortalEingabe.h"

#include "Portal.h"
#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace {

const QString schnittstelle = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
// A bit in the portal's device mask: asked for as "types" and tested in the "devices" that were
// granted.
constexpr uint tastatur = 1;
// GNOME asks the user.
constexpr auto frist = std::chrono::minutes(2);

} // namespace

PortalEingabe::PortalEingabe(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    anmelden();
}

PortalEingabe::~PortalEingabe()
{
    // Sent without waiting for the reply, since this object is gone before one could arrive.
    if (!m_sitzung.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            Portal::dienst(), m_sitzung, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

QCoro::Task<> PortalEingabe::anmelden()
{
    // The coroutine can outlive the object, so selbst is checked after each co_await before a
    // member is touched.
    QPointer<PortalEingabe> selbst(this);
    m_zustand = Zustand::anmelden;
    // Uses this, so it may run only after the check of selbst. The refusal lasts as long as the
    // object: with m_sitzung empty, geschlossen() ignores a late Closed, and nothing else calls
    // anmelden() again.
    const auto ablehnen = [this] {
        m_zustand = Zustand::abgelehnt;
        m_sitzung.clear();
        qCWarning(lcAusgabe).noquote() << QStringLiteral("Der Desktop lässt Velodikt keine Tasten senden");
        Q_EMIT zustandGeaendert();
    };
    // Arguments in locals: g++ 12 mishandles braced lists inside co_await.
    const QVariantList anlegen {
        QVariantMap {{QStringLiteral("session_handle_token"), Portal::token(QStringLiteral("eingabe"))}}};
    const std::optional<QVariantMap> sitzung
        = co_await Portal::anfrage(m_bus, schnittstelle, QStringLiteral("CreateSession"), anlegen, frist);
    if (!selbst)
        co_return;
    const QString pfad = sitzung ? sitzung->value(QStringLiteral("session_handle")).toString() : QString();
    if (pfad.isEmpty()) {
        ablehnen();
        co_return;
    }
    // Set before the remaining steps, so that geschlossen() recognises a Closed that arrives
    // between them.
    m_sitzung = pfad;
    m_bus.connect(Portal::dienst(), pfad, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"),
        this, SLOT(geschlossen(QDBusMessage)));
    const QDBusObjectPath objekt(pfad);
    const QVariantList waehlen {QVariant::fromValue(objekt), QVariantMap {{QStringLiteral("types"), tastatur}}};
    const std::optional<QVariantMap> geraete
        = co_await Portal::anfrage(m_bus, schnittstelle, QStringLiteral("SelectDevices"), waehlen, frist);
    // Another path means the session was closed during the wait and geschlossen() has started a
    // new run. This one must leave without touching the state, which now belongs to the new run.
    if (!selbst || m_sitzung != pfad)
        co_return;
    if (!geraete) {
        ablehnen();
        co_return;
    }
    const QVariantList start {QVariant::fromValue(objekt), QString(), QVariantMap()};
    const std::optional<QVariantMap> gestartet
        = co_await Portal::anfrage(m_bus, schnittstelle, QStringLiteral("Start"), start, frist);
    if (!selbst || m_sitzung != pfad)
        co_return;
    // A successful Start can still leave out the keyboard: devices 2 & 1 gives 0 and counts as a
    // refusal, 3 & 1 gives 1 and passes.
    if (!gestartet || !(gestartet->value(QStringLiteral("devices")).toUInt() & tastatur)) {
        ablehnen();
        co_return;
    }
    m_zustand = Zustand::bereit;
    qCInfo(lcAusgabe).noquote() << QStringLiteral("Tasten senden über das Desktop-Portal erlaubt");
    Q_EMIT zustandGeaendert();
}

void PortalEingabe::geschlossen(const QDBusMessage& nachricht)
{
    if (nachricht.path() != m_sitzung)
        return;
    // Made again for the next keys.
    m_sitzung.clear();
    // Keys queued for the old session must not be typed into the next one.
    m_tasten.clear();
    m_zustand = Zustand::anmelden;
    // Takes the path from the message because m_sitzung is already empty.
    m_bus.disconnect(Portal::dienst(), nachricht.path(), QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Closed"), this, SLOT(geschlossen(QDBusMessage)));
    anmelden();
}

void PortalEingabe::kuerzel(std::uint32_t code, bool mitUmschalt)
{
    // Checked ahead of the base class so that the loss of a whole combination is logged; taste()
    // drops single keys silently.
    if (m_zustand != Zustand::bereit) {
        qCInfo(lcAusgabe) << "Tasten verworfen: der Desktop hat das Senden noch nicht erlaubt";
        return;
    }
    Tastensender::kuerzel(code, mitUmschalt);
}

void PortalEingabe::taste(std::uint32_t code, bool unten)
{
    if (m_zustand != Zustand::bereit)
        return;
    m_tasten.emplace_back(code, unten);
    weiter();
}

void PortalEingabe::weiter()
{
    // The portal handles each call on a thread of its own: the next key goes once the one
    // before has been handled, or Control could arrive after its V.
    if (m_sendet || m_tasten.empty() || m_sitzung.isEmpty())
        return;
    const auto [code, unten] = m_tasten.front();
    m_tasten.pop_front();
    QDBusMessage ruf = QDBusMessage::createMethodCall(
        Portal::dienst(), Portal::pfad(), schnittstelle, QStringLiteral("NotifyKeyboardKeycode"));
    // The order is fixed by the portal: session, options, key code, then 1 for pressed or 0 for
    // released.
    ruf.setArguments({QVariant::fromValue(QDBusObjectPath(m_sitzung)), QVariantMap(), static_cast<int>(code),
        static_cast<uint>(unten ? 1 : 0)});
    m_sendet = true;
    // A reply, an error and the 5 s timeout all end in finished, so a failed key is not repeated
    // and does not stall those behind it.
    auto* beobachter = new QDBusPendingCallWatcher(m_bus.asyncCall(ruf, 5000), this);
    connect(beobachter, &QDBusPendingCallWatcher::finished, this, [this, beobachter] {
        beobachter->deleteLater();
        m_sendet = false;
        weiter();
    });
}
