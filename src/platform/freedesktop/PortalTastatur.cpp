/*
 * Registers shortcuts with the desktop as one session and turns the portal's signals into
 * Tastatur's events. registrieren() and freigeben() edit m_kuerzel and call neuAnmelden(), which
 * gathers changes until anmelden() replaces the whole session with one made from gewuenscht().
 * Push-to-talk shortcuts are reported as modifier changes, with m_gehalten remembering which are
 * down, and letter shortcuts as single presses. m_angemeldet holds the ids of the last session
 * made, so changes that cancel out cause no new one.
 */
#include "PortalTastatur.h"

#include "Portal.h"
#include "platform/Log.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>
#include <QTimer>

// One shortcut as the portal describes it: its id and its properties.
struct PortalKuerzel {
    QString id;
    QVariantMap angaben;
};
// Lets the type travel in a QVariant. For D-Bus it also needs the two operators below and the
// registration in the constructor.
Q_DECLARE_METATYPE(PortalKuerzel)

QDBusArgument& operator<<(QDBusArgument& arg, const PortalKuerzel& kuerzel)
{
    // The structure is a string followed by a property map; operator>> has to read the fields in
    // the same order.
    arg.beginStructure();
    arg << kuerzel.id << kuerzel.angaben;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalKuerzel& kuerzel)
{
    arg.beginStructure();
    arg >> kuerzel.id >> kuerzel.angaben;
    arg.endStructure();
    return arg;
}

namespace {

const QString schnittstelle = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr auto frist = std::chrono::seconds(30); // the desktop may ask the user

// A shortcut that acts while it is held: id is what the portal's signals name, steht supplies the
// modifier events it is reported as, and vorschlag is the trigger suggested to the desktop.
struct PushToTalkKuerzel {
    QString id;
    PushToTalkTaste steht;
    QString beschreibung;
    QString vorschlag;
};
const PushToTalkKuerzel pushToTalk[] = {
    {QStringLiteral("velo"), PushToTalk::velo, QStringLiteral("Diktieren (halten)"), QStringLiteral("LOGO+space")},
    {QStringLiteral("app"), PushToTalk::app, QStringLiteral("Im Modus der App diktieren (halten)"),
        QStringLiteral("LOGO+SHIFT+space")},
};

// 'a' gives "strg-alt-a". The letter has to stay the last character, because kuerzel() reads it
// back from there.
QString kuerzelId(char buchstabe)
{
    return QString(QStringLiteral("strg-alt-") + QLatin1Char(buchstabe));
}

QString beschreibung(char buchstabe)
{
    switch (buchstabe) {
    case 'a':
        return QStringLiteral("Aufmaß-Diktat");
    case 'e':
        return QStringLiteral("Emoji-Diktat");
    case 'p':
        return QStringLiteral("Polnisch-Diktat");
    case 's':
        return QStringLiteral("Markierung vorlesen");
    case 'r':
        return QStringLiteral("Markierung umschreiben");
    }
    // Other letters are described by their keys: 'k' gives "Strg+Alt+k".
    return QString(QStringLiteral("Strg+Alt+") + QLatin1Char(buchstabe));
}

PortalKuerzel kuerzel(const QString& id)
{
    for (const PushToTalkKuerzel& p : pushToTalk)
        if (p.id == id)
            return {id,
                {{QStringLiteral("description"), p.beschreibung}, {QStringLiteral("preferred_trigger"), p.vorschlag}}};
    // Not a push-to-talk id, so it comes from kuerzelId(): "strg-alt-e" yields 'e' and the
    // suggestion "CTRL+ALT+e". An empty id must not get here, as back() needs a character.
    const char buchstabe = id.back().toLatin1();
    return {id,
        {{QStringLiteral("description"), beschreibung(buchstabe)},
            {QStringLiteral("preferred_trigger"), QString(QStringLiteral("CTRL+ALT+") + QLatin1Char(buchstabe))}}};
}

QList<PortalKuerzel> kuerzelListe(const QStringList& ids)
{
    QList<PortalKuerzel> liste;
    for (const QString& id : ids)
        liste << kuerzel(id);
    return liste;
}

} // namespace

PortalTastatur::PortalTastatur(QDBusConnection bus, QObject* parent)
    : Tastatur(parent)
    , m_bus(std::move(bus))
{
    // Both types must be known to D-Bus before anmelden() sends the list of shortcuts.
    qDBusRegisterMetaType<PortalKuerzel>();
    qDBusRegisterMetaType<QList<PortalKuerzel>>();
    const struct {
        const char* signal;
        const char* slot;
    } signale[] = {
        {"Activated", SLOT(aktiviert(QDBusMessage))},
        {"Deactivated", SLOT(deaktiviert(QDBusMessage))},
        {"ShortcutsChanged", SLOT(geaendert(QDBusMessage))},
    };
    // Subscribed once on the portal's own path, not per session, so the subscriptions survive each
    // new session and the slots must check whose signal it is.
    for (const auto& s : signale)
        m_bus.connect(Portal::dienst(), Portal::pfad(), schnittstelle, QLatin1String(s.signal), this, s.slot);
    // Registrations come in while the application starts; the session takes them together.
    QTimer::singleShot(0, this, [this] { anmelden(); });
}

PortalTastatur::~PortalTastatur()
{
    if (!m_sitzung.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            Portal::dienst(), m_sitzung, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

KuerzelAnmeldung PortalTastatur::registrieren(Qt::Key buchstabe, int kennung)
{
    // Ids and triggers are built from a single letter from a to z, so other keys are refused
    // before anything is stored.
    if (buchstabe < Qt::Key_A || buchstabe > Qt::Key_Z)
        return KuerzelAnmeldung::unbekannteTaste;
    // Qt::Key_E has the value of the character 'E' and is stored as 'e'. A kennung already in use
    // gets the new letter. The ok returned below means only that the letter was noted; whether the
    // desktop takes it shows later in the state.
    m_kuerzel.insert(kennung, char(QChar(buchstabe).toLower().toLatin1()));
    neuAnmelden();
    return KuerzelAnmeldung::ok;
}

Tastenbeschriftung PortalTastatur::tasten()
{
    // A modifier alone is no shortcut for the portal: combinations.
    Tastenbeschriftung t;
    t.velo = QStringLiteral("Super+Leertaste");
    t.veloHalten = QStringLiteral("Super+Leertaste halten");
    t.app = QStringLiteral("Super+Umschalt+Leertaste");
    t.appHalten = QStringLiteral("Super+Umschalt+Leertaste halten");
    t.polnischHalten.clear();
    return t;
}

void PortalTastatur::freigeben(int kennung)
{
    // An unknown kennung changes nothing and so leaves the session alone.
    if (m_kuerzel.remove(kennung) > 0)
        neuAnmelden();
}

QStringList PortalTastatur::gewuenscht() const
{
    QStringList ids;
    for (const PushToTalkKuerzel& p : pushToTalk)
        ids << p.id;
    for (const char buchstabe : std::as_const(m_kuerzel))
        ids << kuerzelId(buchstabe);
    // Sorted so that the comparison with m_angemeldet depends on which ids there are and not on
    // the order the container yields them in.
    ids.sort();
    return ids;
}

void PortalTastatur::neuAnmelden()
{
    // Before the first session, or while one is being made, it takes the change itself.
    if (m_zustand == Zustand::neu || m_zustand == Zustand::anmelden || m_neuGeplant)
        return;
    // Three registrations in one turn of the event loop plan one timer and so lead to one new
    // session instead of three.
    m_neuGeplant = true;
    QTimer::singleShot(0, this, [this] {
        m_neuGeplant = false;
        // A letter released and registered again in the same turn leaves the list equal, and the
        // running session stays.
        if (gewuenscht() != m_angemeldet)
            anmelden();
    });
}

QCoro::Task<> PortalTastatur::anmelden()
{
    // Guards against the object being destroyed during a wait; members may be used only after
    // checking it.
    QPointer<PortalTastatur> selbst(this);
    m_zustand = Zustand::anmelden;
    // Plasma 5.27 asks the user about shortcuts bound to a running session; a new session
    // with all of them it takes silently, and the keys stay (Plasma keeps them by the token).
    if (!m_sitzung.isEmpty()) {
        QDBusPendingCall schliessen
            = m_bus.asyncCall(QDBusMessage::createMethodCall(Portal::dienst(), m_sitzung,
                                  QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
                5000);
        // Emptied before the wait, so that late signals of the old session no longer pass
        // unsereSitzung().
        m_sitzung.clear();
        // An id left in here would make its first press in the new session look like a repeat and
        // be swallowed.
        m_gehalten.clear();
        // Each session asks for the same token, so the old one is given up to 5 s to close before
        // the next is requested. An error reply does not stop the new attempt.
        co_await schliessen;
        if (!selbst)
            co_return;
    }
    // Read after the wait, so changes made while the old session closed are included. The same
    // list becomes m_angemeldet below, which lets neuAnmelden() notice later changes.
    const QStringList ids = gewuenscht();
    // Plasma names the session's shortcuts in its settings after this token.
    const QVariantMap optionen {
        {QStringLiteral("session_handle_token"), QStringLiteral("velodikt")},
        {QStringLiteral("shortcuts"), QVariant::fromValue(kuerzelListe(ids))},
    };
    // Arguments in locals: g++ 12 mishandles braced lists inside co_await.
    const QVariantList argumente {optionen};
    const std::optional<QVariantMap> ergebnis
        = co_await Portal::anfrage(m_bus, schnittstelle, QStringLiteral("CreateSession"), argumente, frist);
    if (!selbst)
        co_return;
    // A failed or declined request and an answer without a handle count alike. m_sitzung stays
    // empty, so signals are ignored, but a later change to the letters can start another attempt.
    if (!ergebnis || ergebnis->value(QStringLiteral("session_handle")).toString().isEmpty()) {
        m_zustand = Zustand::fehlgeschlagen;
        qCWarning(lcHotkeys).noquote() << QStringLiteral("Globale Tastenkürzel des Desktops nicht verfügbar");
        Q_EMIT zustandGeaendert();
        co_return;
    }
    m_sitzung = ergebnis->value(QStringLiteral("session_handle")).toString();
    m_angemeldet = ids;
    m_zustand = Zustand::bereit;
    // belegungLesen() only adds and overwrites, so without this the triggers of released shortcuts
    // would remain.
    m_belegung.clear();
    belegungLesen(ergebnis->value(QStringLiteral("shortcuts")));
    qCInfo(lcHotkeys).noquote() << QStringLiteral("Tastenkürzel beim Desktop angemeldet");
    Q_EMIT zustandGeaendert();
    // What changed while the session was being made.
    neuAnmelden();
}

// The first argument must be the path of the current session. While there is none, nothing
// matches.
bool PortalTastatur::unsereSitzung(const QDBusMessage& nachricht) const
{
    // The bus delivers these signals only from the portal's owner (subscribed by its name).
    return !m_sitzung.isEmpty() && !nachricht.arguments().isEmpty()
        && nachricht.arguments().first().value<QDBusObjectPath>().path() == m_sitzung;
}

void PortalTastatur::aktiviert(const QDBusMessage& nachricht)
{
    if (!unsereSitzung(nachricht) || nachricht.arguments().size() < 2)
        return;
    const QString id = nachricht.arguments().at(1).toString();
    for (const PushToTalkKuerzel& p : pushToTalk) {
        if (p.id != id)
            continue;
        // Held keys repeat.
        if (m_gehalten.contains(id))
            return;
        // Pairs with the removal in deaktiviert(), so a press is reported once however often the
        // desktop repeats it.
        m_gehalten.insert(id);
        Q_EMIT modifierGeaendert(p.steht.ereignis(true));
        return;
    }
    // The letters are stored by kennung, so the id is searched for in reverse: with 7 mapped to
    // 'e', "strg-alt-e" reports 7. If two entries share a letter, only the first one found is
    // reported.
    for (auto it = m_kuerzel.cbegin(); it != m_kuerzel.cend(); ++it)
        if (kuerzelId(it.value()) == id) {
            Q_EMIT kuerzelGedrueckt(it.key());
            return;
        }
}

void PortalTastatur::deaktiviert(const QDBusMessage& nachricht)
{
    if (!unsereSitzung(nachricht) || nachricht.arguments().size() < 2)
        return;
    const QString id = nachricht.arguments().at(1).toString();
    // Only what was reported as pressed is released. Letter shortcuts never enter m_gehalten, so
    // their Deactivated ends here.
    if (!m_gehalten.remove(id))
        return;
    for (const PushToTalkKuerzel& p : pushToTalk)
        if (p.id == id)
            Q_EMIT modifierGeaendert(p.steht.ereignis(false));
}

void PortalTastatur::geaendert(const QDBusMessage& nachricht)
{
    if (unsereSitzung(nachricht) && nachricht.arguments().size() >= 2)
        belegungLesen(nachricht.arguments().at(1));
}

void PortalTastatur::belegungLesen(const QVariant& kuerzel)
{
    // A result without a shortcuts entry is an invalid QVariant and ends here, with no signal
    // sent.
    if (!kuerzel.canConvert<QDBusArgument>())
        return;
    const auto liste = qdbus_cast<QList<PortalKuerzel>>(kuerzel.value<QDBusArgument>());
    // Ids missing from the list keep the trigger they had; one without a trigger_description is
    // stored with an empty text.
    for (const PortalKuerzel& k : liste)
        m_belegung.insert(k.id, k.angaben.value(QStringLiteral("trigger_description")).toString());
    Q_EMIT belegungGeaendert();
}
