/*
 * Follows the keyboard focus of other programs over the accessibility bus and reads the kind and
 * text of the focused field. verbinden() opens the bus and subscribes to focus events;
 * zustandGeaendert() and gefunden() turn these into one known element per process in m_fokus, with
 * the latest in m_zuletzt. fokus() answers from that state and starts suchen(), a walk through the
 * program's tree, when it knows nothing. The methods are coroutines on the GUI thread, so the
 * object can be destroyed while one waits; those that use it afterwards check a QPointer first.
 * Calls through rufen() share a deadline, and failure appears as an empty result.
 */
#include "AtspiFokus.h"

#include "platform/Log.h"

#include <QCoroDBusPendingCall>
#include <QCoroFuture>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <unistd.h>

// The protocol's numbers for roles and states.
#include <atspi/atspi-constants.h>

using Uhr = std::chrono::steady_clock;

namespace {

const QString registry = QStringLiteral("org.a11y.atspi.Registry");
const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString textSchnittstelle = QStringLiteral("org.a11y.atspi.Text");
// More nodes than any focus search may visit: huge windows are not walked whole.
constexpr int hoechstensKnoten = 3000;

// States arrive as a bit set spread over 32-bit words: state number 33 is bit 1 of word 1. A list
// too short for the word, including an empty one, counts as "not set".
bool zustand(const QList<uint>& zustaende, AtspiStateType art)
{
    const int wort = int(art) / 32;
    return wort < zustaende.size() && (zustaende[wort] & (1u << (int(art) % 32)));
}

// A reply without arguments gives an empty list, which zustand() reads as no state set.
QList<uint> zustaende(const QDBusMessage& antwort)
{
    QList<uint> liste;
    if (!antwort.arguments().isEmpty())
        antwort.arguments().first().value<QDBusArgument>() >> liste;
    return liste;
}

// Unpacks an array of (bus name, object path) structures. Both parts are kept because a path means
// something only together with the connection that owns it.
QList<std::pair<QString, QString>> kinder(const QDBusMessage& antwort)
{
    QList<std::pair<QString, QString>> liste;
    if (antwort.arguments().isEmpty())
        return liste;
    const QDBusArgument arg = antwort.arguments().first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString bus;
        QDBusObjectPath pfad;
        arg.beginStructure();
        arg >> bus >> pfad;
        arg.endStructure();
        liste.append({bus, pfad.path()});
    }
    arg.endArray();
    return liste;
}

QDBusMessage anruf(const QString& bus, const QString& pfad, const QString& schnittstelle, const QString& methode)
{
    return QDBusMessage::createMethodCall(bus, pfad, schnittstelle, methode);
}

} // namespace

// An accessible, identified by its application's bus name and its object path. What is
// known of its role is filled in when it arrives (on the GUI thread only).
class AtspiElement final : public DesktopElement {
public:
    AtspiElement(QString bus, QString pfad)
        : m_bus(std::move(bus))
        , m_pfad(std::move(pfad))
    { }

    // Compares bus name and path, not addresses: separate events for the same field create
    // separate AtspiElement objects. An element of another class is never equal.
    bool gleich(const DesktopElement& anderes) const override
    {
        const auto* a = dynamic_cast<const AtspiElement*>(&anderes);
        return a && a->m_bus == m_bus && a->m_pfad == m_pfad;
    }

    const QString& bus() const { return m_bus; }
    const QString& pfad() const { return m_pfad; }

    // Empty until rolleLesen() succeeds; feldart() and attribut() ask for the role only while it
    // is.
    std::optional<Feldart> art;

private:
    QString m_bus;
    QString m_pfad;
};

// The returned task is dropped on purpose: verbinden() runs to its first wait here and continues
// from the event loop, so construction does not block.
AtspiFokus::AtspiFokus(QObject* parent)
    : QObject(parent)
{
    verbinden();
}

AtspiFokus::~AtspiFokus()
{
    if (m_bus)
        m_bus->disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
            QStringLiteral("StateChanged"), this, SLOT(zustandGeaendert(QDBusMessage)));
}

// Takes the address from the environment or asks the session bus for it, connects on a worker
// thread, then subscribes. A missing address or failed connection ends this run and hands over to
// spaeterVerbinden(), which starts a fresh one.
QCoro::Task<> AtspiFokus::verbinden()
{
    QPointer<AtspiFokus> selbst(this);
    QString adresse = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (adresse.isEmpty()) {
        QDBusPendingCall frage = QDBusConnection::sessionBus().asyncCall(
            anruf(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                QStringLiteral("GetAddress")),
            2000);
        co_await frage;
        if (!selbst)
            co_return;
        const QDBusMessage antwort = frage.reply();
        if (antwort.type() != QDBusMessage::ReplyMessage || antwort.arguments().isEmpty()) {
            spaeterVerbinden(antwort.errorMessage());
            co_return;
        }
        adresse = antwort.arguments().first().toString();
    }
    // Connecting waits for the bus: not on the GUI thread.
    // Kept in a local: a future awaited as a temporary dies too early with g++ 12.
    QFuture<QDBusConnection> verbunden = QtConcurrent::run(
        [adresse] { return QDBusConnection::connectToBus(adresse, QStringLiteral("velodikt-atspi")); });
    co_await verbunden;
    if (!selbst)
        co_return;
    const QDBusConnection verbindung = verbunden.result();
    if (!verbindung.isConnected()) {
        // Under its name the failed connection would be handed back on the next try.
        QDBusConnection::disconnectFromBus(QStringLiteral("velodikt-atspi"));
        spaeterVerbinden(verbindung.lastError().message());
        co_return;
    }
    // From here on role and text calls can be made, while fokus() starts a search only once
    // m_verbunden is set below. The signal is connected before the registration, so no event it
    // triggers is missed.
    m_bus = verbindung;
    m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
        this, SLOT(zustandGeaendert(QDBusMessage)));
    // Applications send only the events someone listens to.
    QDBusMessage anmelden = anruf(registry, QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    anmelden << QStringLiteral("object:state-changed:focused") << QStringList() << QString();
    co_await m_bus->asyncCall(anmelden, 2000);
    if (!selbst)
        co_return;
    m_verbunden = true;
    Q_EMIT verbundenGeaendert();
}

// Warns once per object, then retries with a doubling delay capped at 30 s: after a wait of 20 s
// the next is min(40, 30) = 30 s. The timer is bound to this object and does not fire after its
// destruction.
void AtspiFokus::spaeterVerbinden(const QString& grund)
{
    if (!std::exchange(m_gewarnt, true))
        qCWarning(lcAusgabe).noquote() << QStringLiteral("Barrierefreiheit (AT-SPI) nicht erreichbar: %1").arg(grund);
    QTimer::singleShot(m_nochmal, this, [this] { verbinden(); });
    m_nochmal = std::min(m_nochmal * 2, std::chrono::milliseconds(30000));
}

void AtspiFokus::zustandGeaendert(const QDBusMessage& nachricht)
{
    const QVariantList argumente = nachricht.arguments();
    if (argumente.size() < 2 || argumente[0].toString() != QStringLiteral("focused"))
        return;
    const QString bus = nachricht.service();
    const QString pfad = nachricht.path();
    if (argumente[1].toInt() == 1) {
        gefunden(bus, pfad);
        return;
    }
    // Lost: the process has no known focus until it reports the next one.
    const pid_t pid = m_prozesse.value(bus, 0);
    // Removes the entry only if it is still the element that lost the focus. When a program
    // reports the gain of B before the loss of A, the entry already holds B and must stay.
    const auto it = m_fokus.constFind(pid);
    if (pid && it != m_fokus.cend() && (*it)->bus() == bus && (*it)->pfad() == pfad)
        m_fokus.remove(pid);
}

// Takes its strings by value, because those of the caller are gone by the time the coroutine
// resumes.
QCoro::Task<> AtspiFokus::gefunden(QString bus, QString pfad)
{
    QPointer<AtspiFokus> selbst(this);
    const auto pid = co_await prozess(bus);
    // Our own windows are never the place a dictation goes.
    if (!selbst || !pid || *pid == getpid())
        co_return;
    auto element = std::make_shared<AtspiElement>(bus, pfad);
    m_fokus.insert(*pid, element);
    m_zuletzt = element;
    // Announced before the role is known, so listeners do not wait for another call. Until
    // rolleLesen() finishes, bekannteArt() may have nothing to give, while feldart() asks by
    // itself.
    Q_EMIT fokusGeaendert(*pid);
    co_await rolleLesen(element, Uhr::now() + std::chrono::milliseconds(500));
}

// Asks the bus daemon once per connection and remembers the answer. Unique bus names are not
// reused while a bus runs, so an entry cannot come to mean another process. Failures are not
// stored, so the next request tries again.
QCoro::Task<std::optional<pid_t>> AtspiFokus::prozess(QString bus)
{
    if (const auto it = m_prozesse.constFind(bus); it != m_prozesse.cend())
        co_return *it;
    QDBusMessage frage = anruf(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    frage << bus;
    QPointer<AtspiFokus> selbst(this);
    const auto antwort = co_await rufen(frage, Uhr::now() + std::chrono::milliseconds(500));
    if (!selbst || !antwort || antwort->arguments().isEmpty())
        co_return std::nullopt;
    const auto pid = pid_t(antwort->arguments().first().toUInt());
    m_prozesse.insert(bus, pid);
    co_return pid;
}

// Without a pid this is the last focus reported by an event, possibly null. With an unknown pid it
// returns null at once and starts a search, whose result is announced through fokusGeaendert.
// m_suche prevents a second search for the same process meanwhile.
ElementRef AtspiFokus::fokus(std::optional<pid_t> pid)
{
    if (!pid)
        return m_zuletzt;
    if (const auto it = m_fokus.constFind(*pid); it != m_fokus.cend())
        return *it;
    if (m_verbunden && !m_suche.value(*pid))
        suchen(*pid);
    return nullptr;
}

// Finds the process with the active window when no focus event has arrived yet. It only emits the
// pid and stores no element; a listener that then calls fokus(pid) sets off the search for the
// field.
QCoro::Task<> AtspiFokus::aktivesFensterSuchen()
{
    QPointer<AtspiFokus> selbst(this);
    const auto ende = Uhr::now() + std::chrono::seconds(3);
    const auto anwendungen = co_await rufen(
        anruf(registry, QStringLiteral("/org/a11y/atspi/accessible/root"), accessible, QStringLiteral("GetChildren")),
        ende);
    if (!selbst || !anwendungen)
        co_return;
    for (const auto& [bus, pfad] : kinder(*anwendungen)) {
        const auto fenster = co_await rufen(anruf(bus, pfad, accessible, QStringLiteral("GetChildren")), ende);
        // A focus event that came in during the wait is newer than anything found here, so the
        // search gives way to it.
        if (!selbst || m_zuletzt)
            co_return;
        if (!fenster)
            continue;
        for (const auto& [fensterBus, fensterPfad] : kinder(*fenster)) {
            const auto stand
                = co_await rufen(anruf(fensterBus, fensterPfad, accessible, QStringLiteral("GetState")), ende);
            if (!selbst || m_zuletzt)
                co_return;
            if (!stand || !zustand(zustaende(*stand), ATSPI_STATE_ACTIVE))
                continue;
            const auto pid = co_await prozess(bus);
            if (selbst && pid && *pid != getpid() && !m_zuletzt)
                Q_EMIT fokusGeaendert(*pid);
            // The first active window ends the search, even if it is our own and nothing was
            // emitted.
            co_return;
        }
    }
}

// Walks the process's tree breadth first, starting from its application entries. It ends at the
// focused node, on an event that fills m_fokus, after hoechstensKnoten nodes or when a state call
// fails, which includes the end of the 3 s.
QCoro::Task<> AtspiFokus::suchen(pid_t pid)
{
    QPointer<AtspiFokus> selbst(this);
    m_suche.insert(pid, true);
    const auto ende = Uhr::now() + std::chrono::seconds(3);
    const auto anwendungen = co_await rufen(
        anruf(registry, QStringLiteral("/org/a11y/atspi/accessible/root"), accessible, QStringLiteral("GetChildren")),
        ende);
    if (!selbst)
        co_return;
    std::deque<std::pair<QString, QString>> offen;
    if (anwendungen)
        for (const auto& [bus, pfad] : kinder(*anwendungen)) {
            const auto app = co_await prozess(bus);
            if (!selbst)
                co_return;
            // An unknown process is an empty optional and never equals pid, so such applications
            // are left out.
            if (app == pid)
                offen.push_back({bus, pfad});
        }
    int besucht = 0;
    while (!offen.empty() && ++besucht <= hoechstensKnoten && !m_fokus.contains(pid)) {
        // A copy, since pop_front() destroys the entry and both strings are needed after the waits
        // below.
        const auto [bus, pfad] = offen.front();
        offen.pop_front();
        const auto stand = co_await rufen(anruf(bus, pfad, accessible, QStringLiteral("GetState")), ende);
        if (!selbst)
            co_return;
        if (!stand)
            break; // the application does not answer
        const QList<uint> z = zustaende(*stand);
        if (zustand(z, ATSPI_STATE_FOCUSED)) {
            // Checked again because an event may have stored a newer element while GetState was
            // under way. m_zuletzt stays untouched, as it records only focus events.
            if (!m_fokus.contains(pid)) {
                auto element = std::make_shared<AtspiElement>(bus, pfad);
                m_fokus.insert(pid, element);
                Q_EMIT fokusGeaendert(pid);
                co_await rolleLesen(element, Uhr::now() + std::chrono::milliseconds(500));
            }
            break;
        }
        // Only what is showing can hold the focus (the application itself is not "showing").
        if (besucht > 1 && !zustand(z, ATSPI_STATE_SHOWING))
            continue;
        const auto unten = co_await rufen(anruf(bus, pfad, accessible, QStringLiteral("GetChildren")), ende);
        if (!selbst)
            co_return;
        // Failing to list the children makes the node a leaf; the rest of the queue is still
        // searched.
        if (unten)
            for (const auto& kind : kinder(*unten))
                offen.push_back(kind);
    }
    // Clears the mark on every way out of the loop, so fokus() may search again after a failure.
    // The check is needed because the object may have gone while the role was being read.
    if (selbst)
        m_suche.remove(pid);
}

// Sets art from the role and returns true, or returns false and leaves it empty, so that a later
// call can try again. The shared pointer taken by value keeps the element alive during the waits.
QCoro::Task<bool> AtspiFokus::rolleLesen(std::shared_ptr<AtspiElement> element, Uhr::time_point ende)
{
    QPointer<AtspiFokus> selbst(this);
    const auto rolle
        = co_await rufen(anruf(element->bus(), element->pfad(), accessible, QStringLiteral("GetRole")), ende);
    if (!selbst || !rolle || rolle->arguments().isEmpty())
        co_return false;
    const auto nummer = AtspiRole(rolle->arguments().first().toUInt());
    bool mehrzeilig = false;
    // The text role covers both single-line and multi-line fields, so only here a second call for
    // the states is needed. Both calls use up the same deadline.
    if (nummer == ATSPI_ROLE_TEXT) {
        const auto stand
            = co_await rufen(anruf(element->bus(), element->pfad(), accessible, QStringLiteral("GetState")), ende);
        if (!selbst || !stand)
            co_return false;
        mehrzeilig = zustand(zustaende(*stand), ATSPI_STATE_MULTI_LINE);
    }
    switch (nummer) {
    case ATSPI_ROLE_PASSWORD_TEXT:
        element->art = Feldart::passwort;
        break;
    case ATSPI_ROLE_ENTRY:
        element->art = Feldart::einzeilig;
        break;
    case ATSPI_ROLE_TEXT:
        element->art = mehrzeilig ? Feldart::mehrzeilig : Feldart::einzeilig;
        break;
    case ATSPI_ROLE_COMBO_BOX:
        element->art = Feldart::auswahlliste;
        break;
    case ATSPI_ROLE_TERMINAL:
        element->art = Feldart::terminal;
        break;
    default:
        element->art = Feldart::andere;
    }
    co_return true;
}

// Answers from memory without any call. Empty means that the role is not read yet or the element
// is of another class.
std::optional<Feldart> AtspiFokus::bekannteArt(const DesktopElement& element)
{
    const auto* e = dynamic_cast<const AtspiElement*>(&element);
    return e ? e->art : std::nullopt;
}

// Returns a known kind immediately and otherwise waits up to frist for the role. After the wait
// only the element is used, not this object, so no QPointer is needed.
QCoro::Task<std::optional<Feldart>> AtspiFokus::feldart(ElementRef element, std::chrono::milliseconds frist)
{
    auto e = std::const_pointer_cast<AtspiElement>(std::dynamic_pointer_cast<const AtspiElement>(element));
    if (!e || !m_bus)
        co_return std::nullopt;
    if (!e->art && !(co_await rolleLesen(e, Uhr::now() + frist)))
        co_return std::nullopt;
    // A copy: g++ 12 moves from a member named in co_return.
    const std::optional<Feldart> art = e->art;
    co_return art;
}

// Reads the whole text (value) or otherwise the first selection, in the order role, length, range,
// text. All calls together must fit into frist, and a failed step gives an empty result rather
// than partial text.
QCoro::Task<std::optional<QString>> AtspiFokus::attribut(
    ElementRef element, ElementAttribut art, std::chrono::milliseconds frist)
{
    QPointer<AtspiFokus> selbst(this);
    const auto ende = Uhr::now() + frist;
    // Elements are handed out as const; what we learn of them is ours to fill in.
    auto e = std::const_pointer_cast<AtspiElement>(std::dynamic_pointer_cast<const AtspiElement>(element));
    if (!e || !m_bus)
        co_return std::nullopt;
    if (!e->art && !(co_await rolleLesen(e, ende)))
        co_return std::nullopt;
    if (!selbst)
        co_return std::nullopt;

    // Must stay ahead of the calls below: for a password field not even the length is requested.
    // An unreadable role has already ended the method, so an unknown kind never gets this far.
    if (e->art == Feldart::passwort)
        co_return std::nullopt;

    int von = 0;
    int bis = 0;
    // The length first: a range of −1 would fetch the whole text, however long.
    QDBusMessage laengenFrage
        = anruf(e->bus(), e->pfad(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    laengenFrage << textSchnittstelle << QStringLiteral("CharacterCount");
    const auto laenge = co_await rufen(laengenFrage, ende);
    if (!selbst || !laenge || laenge->arguments().isEmpty())
        co_return std::nullopt;
    // Tells a true length of 0 from a reply that is no number. An empty field gives the range 0 to
    // 0, which is valid.
    bool gelesen = false;
    const int anzahl = laenge->arguments().first().value<QDBusVariant>().variant().toInt(&gelesen);
    if (!gelesen)
        co_return std::nullopt;
    if (art == ElementAttribut::value) {
        bis = anzahl;
    } else {
        const auto auswahlen
            = co_await rufen(anruf(e->bus(), e->pfad(), textSchnittstelle, QStringLiteral("GetNSelections")), ende);
        // No selection gives an empty optional, not an empty string.
        if (!selbst || !auswahlen || auswahlen->arguments().isEmpty() || auswahlen->arguments().first().toInt() < 1)
            co_return std::nullopt;
        QDBusMessage auswahl = anruf(e->bus(), e->pfad(), textSchnittstelle, QStringLiteral("GetSelection"));
        auswahl << 0;
        const auto bereich = co_await rufen(auswahl, ende);
        if (!selbst || !bereich || bereich->arguments().size() < 2)
            co_return std::nullopt;
        von = bereich->arguments()[0].toInt();
        bis = bereich->arguments()[1].toInt();
    }
    // The offsets come from another program and its text may have changed between the calls, so
    // they are checked before use.
    if (!bereichGueltig(von, bis, anzahl))
        co_return std::nullopt;
    QDBusMessage frage = anruf(e->bus(), e->pfad(), textSchnittstelle, QStringLiteral("GetText"));
    frage << von << bis;
    const auto text = co_await rufen(frage, ende);
    if (!selbst || !text || text->arguments().isEmpty())
        co_return std::nullopt;
    co_return text->arguments().first().toString();
}

// With 10 characters, 5 to 12 is refused because 12 > 10. A range longer than maxWertZeichen is
// refused whole, not shortened. The subtraction comes last, when both offsets are known to be
// ordered and not negative, so it cannot overflow.
bool AtspiFokus::bereichGueltig(int von, int bis, int anzahl)
{
    return anzahl >= 0 && von >= 0 && von <= bis && bis <= anzahl && bis - von <= maxWertZeichen;
}

// Gives the call whatever time is left: with a deadline of 500 ms and 200 ms spent, 300 ms remain.
// Error replies and timeouts both come back empty. Nothing of this object is used after the wait,
// but callers must check their own QPointer.
QCoro::Task<std::optional<QDBusMessage>> AtspiFokus::rufen(QDBusMessage frage, Uhr::time_point ende)
{
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now()).count();
    // Nothing is sent once the time is up; a rest of −1 would also make asyncCall() use its
    // default timeout.
    if (!m_bus || rest <= 0)
        co_return std::nullopt;
    QDBusPendingCall laeuft = m_bus->asyncCall(frage, int(rest));
    co_await laeuft;
    const QDBusMessage antwort = laeuft.reply();
    if (antwort.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return antwort;
}
