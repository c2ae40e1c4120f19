/*
 * Has KWin run a small script that calls back over D-Bus, and keeps the last report for vorne()
 * and alle() to return at once. The constructor exports the object and then starts the coroutine
 * einrichten(), which finds KWin's unique bus name, writes the script to a temporary file, and has
 * KWin load and start it. From then on data arrives through melden(), which checks the sender, has
 * ausMeldung() parse the JSON and signals a change of the front window. The destructor withdraws
 * the object and unloads the script if it was loaded.
 */
#include "KWinFenster.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

const QString kwinDienst = QStringLiteral("org.kde.KWin");
const QString objektPfad = QStringLiteral("/org/velodikt/KWinFenster");
// One per process: tests run a second one beside Velodikt's.
QString skriptName()
{
    // Loading and unloading both go by this name, so it must come out the same for the whole life
    // of the process.
    return QStringLiteral("velodikt-fenster-%1").arg(QCoreApplication::applicationPid());
}
// Limits each call that einrichten() awaits, so a KWin that hangs ends in an error reply instead
// of a coroutine that never resumes.
constexpr int frist = 5000; // ms

// KWin 5.27's scripting API. Normal windows and dialogs only: no panels, no overlays.
const char* const skriptText = R"js(
function angaben(c) {
    var r = c.frameGeometry;
    return {pid: c.pid, appId: "" + (c.desktopFileName || c.resourceClass), instanz: c.waylandClient ? "" : "" + c.resourceName,
            x: r.x, y: r.y, breite: r.width, hoehe: r.height};
}
function melden() {
    var alle = workspace.clientList().filter(function (c) { return c.normalWindow || c.dialog; });
    var vorne = workspace.activeClient;
    callDBus("@DIENST@", "@PFAD@", "org.velodikt.KWinFenster", "melden", JSON.stringify({
        vorne: vorne && (vorne.normalWindow || vorne.dialog) ? angaben(vorne) : null,
        alle: alle.map(angaben)}));
}
workspace.clientActivated.connect(melden);
workspace.clientAdded.connect(melden);
workspace.clientRemoved.connect(melden);
melden();
)js";

// The keys are those written by angaben() in the script; a missing one gives 0 or an empty string,
// not an error.
WaylandFenster fenster(const QJsonObject& o)
{
    WaylandFenster f;
    f.pid = o.value(QStringLiteral("pid")).toInt();
    f.appId = o.value(QStringLiteral("appId")).toString();
    f.instanz = o.value(QStringLiteral("instanz")).toString();
    f.rahmen = QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
        o.value(QStringLiteral("breite")).toInt(), o.value(QStringLiteral("hoehe")).toInt());
    return f;
}

QDBusMessage anKWin(
    const QString& pfad, const QString& schnittstelle, const QString& methode, const QVariantList& argumente = {})
{
    QDBusMessage ruf = QDBusMessage::createMethodCall(kwinDienst, pfad, schnittstelle, methode);
    ruf.setArguments(argumente);
    return ruf;
}

} // namespace

KWinFenster::KWinFenster(QDBusConnection bus, QObject* parent)
    : Fensterquelle(parent)
    , m_bus(std::move(bus))
    , m_skript(QDir::tempPath() + QStringLiteral("/velodikt-kwin-XXXXXX.js"))
{
    // Exports the scriptable slots alone, which here means melden(). It comes before einrichten(),
    // since the script reports as soon as it starts and must find the object.
    m_bus.registerObject(objektPfad, this, QDBusConnection::ExportScriptableSlots);
    einrichten();
}

KWinFenster::~KWinFenster()
{
    m_bus.unregisterObject(objektPfad);
    // Sent without waiting for the reply, as nobody is left to handle it.
    if (m_geladen)
        m_bus.asyncCall(anKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
            QStringLiteral("unloadScript"), {skriptName()}));
}

QCoro::Task<> KWinFenster::einrichten()
{
    // The object may be destroyed while the coroutine is suspended. After every co_await this
    // pointer is checked before a member is touched; `fehler` captures nothing and so does not
    // depend on the object.
    QPointer<KWinFenster> selbst(this);
    const auto fehler
        = [](const QDBusMessage& antwort) {
              qCWarning(lcAusgabe).noquote()
                  << QStringLiteral("KWin meldet Velodikt die Fenster nicht: %1").arg(antwort.errorMessage());
          };
    QDBusPendingCall besitzer = m_bus.asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
            << kwinDienst,
        frist);
    co_await besitzer;
    if (!selbst)
        co_return;
    if (besitzer.isError()) {
        fehler(besitzer.reply());
        co_return;
    }
    // The unique name (of the form :1.23) is what incoming calls carry as their sender, so
    // melden() can't compare with org.kde.KWin. It must be known before the script starts, or the
    // first report would be refused.
    m_kwin = besitzer.reply().arguments().value(0).toString();

    // KWin runs the script from a file; it may be another user in tests, so others may read it
    // (it holds nothing but our bus name).
    if (!m_skript.open()) {
        qCWarning(lcAusgabe).noquote() << QStringLiteral("KWin-Skript nicht anlegbar: %1").arg(m_skript.errorString());
        co_return;
    }
    QString text = QString::fromUtf8(skriptText);
    // The script calls back to our unique name, so no well-known name has to be registered and a
    // second process gets its own reports.
    text.replace(QStringLiteral("@DIENST@"), m_bus.baseService()).replace(QStringLiteral("@PFAD@"), objektPfad);
    m_skript.write(text.toUtf8());
    // KWin opens the file by its name, so the text must have left our buffer before loadScript is
    // called.
    m_skript.flush();
    m_skript.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const QString scripting = QStringLiteral("org.kde.kwin.Scripting");
    // A process of ours before with the same number left its script.
    QDBusPendingCall alt = m_bus.asyncCall(
        anKWin(QStringLiteral("/Scripting"), scripting, QStringLiteral("unloadScript"), {skriptName()}), frist);
    // The result is not looked at: usually there is no such script, and that is fine.
    co_await alt;
    if (!selbst)
        co_return;
    QDBusPendingCall laden = m_bus.asyncCall(anKWin(QStringLiteral("/Scripting"), scripting,
                                                 QStringLiteral("loadScript"), {m_skript.fileName(), skriptName()}),
        frist);
    co_await laden;
    if (!selbst)
        co_return;
    // A call that succeeds on the bus may still carry a refusal: loadScript returns a script
    // number, so 0 passes and -1 counts as failed.
    if (laden.isError() || laden.reply().arguments().value(0).toInt() < 0) {
        fehler(laden.reply());
        co_return;
    }
    // Set before the start is tried, so that the destructor also unloads a script that was loaded
    // but did not start.
    m_geladen = true;
    QDBusPendingCall starten
        = m_bus.asyncCall(anKWin(QStringLiteral("/Scripting"), scripting, QStringLiteral("start")), frist);
    co_await starten;
    if (selbst && starten.isError())
        fehler(starten.reply());
}

void KWinFenster::melden(const QString& json)
{
    // message() is valid only during a D-Bus call, so calledFromDBus() is asked first. While
    // m_kwin is still empty every remote caller is refused; a direct C++ call returns without an
    // error reply.
    if (!calledFromDBus() || m_kwin.isEmpty() || message().service() != m_kwin) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Nur KWin meldet Fenster."));
        return;
    }
    std::optional<WaylandFenster> neuVorne;
    // Text that is no JSON object parses to an empty one, which empties the list and leaves no
    // window in front.
    m_alle = ausMeldung(QJsonDocument::fromJson(json.toUtf8()).object(), neuVorne);
    m_gemeldet = true;
    // The comparison covers all fields, so a new frame of the same window counts as a change too.
    // m_alle is already replaced here: a slot on the signal sees both parts of the same report. A
    // change in the list alone is not signalled.
    if (neuVorne != m_vorne) {
        m_vorne = neuVorne;
        Q_EMIT vorneGeaendert();
    }
}

QList<WaylandFenster> KWinFenster::ausMeldung(const QJsonObject& meldung, std::optional<WaylandFenster>& vorne)
{
    // Reset first, so that a report with `vorne: null` (a panel or nothing in front) doesn't leave
    // the caller's old window standing.
    vorne.reset();
    const QJsonValue v = meldung.value(QStringLiteral("vorne"));
    if (v.isObject())
        vorne = fenster(v.toObject());
    QList<WaylandFenster> alle;
    for (const QJsonValue& f : meldung.value(QStringLiteral("alle")).toArray())
        if (f.isObject())
            alle << fenster(f.toObject());
    return alle;
}
