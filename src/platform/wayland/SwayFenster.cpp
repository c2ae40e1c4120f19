/*
 * Keeps a list of sway's windows by reading its whole layout tree again after window events. An
 * event merely triggers baumHolen(); the answer runs through ausBaum() and the recursive
 * sammeln(), which fill the list and pick out the focused window. Two flags keep to one open query
 * at a time.
 */
#include "SwayFenster.h"

#include "SwayIpc.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {

void sammeln(const QJsonObject& knoten, QList<WaylandFenster>& alle, std::optional<WaylandFenster>& fokussiert)
{
    // Outputs, workspaces and plain containers have no pid, which reads as 0: they are not listed,
    // but their children are still visited.
    const auto pid = knoten.value(QStringLiteral("pid")).toInteger();
    if (pid > 0) {
        WaylandFenster f;
        f.pid = pid_t(pid);
        const QJsonObject x11 = knoten.value(QStringLiteral("window_properties")).toObject();
        f.appId = knoten.value(QStringLiteral("app_id")).toString();
        // X11 windows have a null app_id, which reads as an empty string; their class takes its
        // place.
        if (f.appId.isEmpty())
            f.appId = x11.value(QStringLiteral("class")).toString();
        f.instanz = x11.value(QStringLiteral("instance")).toString();
        const QJsonObject r = knoten.value(QStringLiteral("rect")).toObject();
        f.rahmen = QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
            r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
        alle.append(f);
        if (knoten.value(QStringLiteral("focused")).toBool())
            fokussiert = f;
    }
    // sway keeps floating windows in a list of their own, so both lists must be walked.
    for (const char* kinder : {"nodes", "floating_nodes"})
        for (const QJsonValue& kind : knoten.value(QLatin1String(kinder)).toArray())
            sammeln(kind.toObject(), alle, fokussiert);
}

} // namespace

SwayFenster::SwayFenster(SwayIpc& ipc, QObject* parent)
    : Fensterquelle(parent)
    , m_ipc(ipc)
{
    connect(&m_ipc, &SwayIpc::ereignis, this, [this](quint32 art, const QJsonDocument&) {
        if (art == SwayIpc::fenster)
            baumHolen();
    });
    // Subscribed before the first tree is asked for, so a change right after that answer still
    // brings an event.
    m_ipc.anfrage(SwayIpc::abonnieren, R"(["window"])");
    baumHolen();
}

QList<WaylandFenster> SwayFenster::ausBaum(const QJsonObject& baum, std::optional<WaylandFenster>& fokussiert)
{
    QList<WaylandFenster> alle;
    fokussiert.reset();
    sammeln(baum, alle, fokussiert);
    return alle;
}

void SwayFenster::baumHolen()
{
    // Events come in bursts: one question at a time, and one more after it if needed.
    if (m_holtSchon) {
        m_nochmal = true;
        return;
    }
    m_holtSchon = true;
    // The connection is a reference and may outlive this object with the callback still queued,
    // hence the guard.
    m_ipc.anfrage(SwayIpc::baum, {}, [this, selbst = QPointer(this)](const QJsonDocument& antwort) {
        if (!selbst)
            return;
        m_holtSchon = false;
        // A null document means the connection ended: the last known windows stay. m_holtSchon is
        // cleared before this test, so a failed query doesn't block later ones.
        if (antwort.isObject()) {
            const auto vorher = m_vorne;
            m_alle = ausBaum(antwort.object(), m_vorne);
            if (m_vorne != vorher)
                Q_EMIT vorneGeaendert();
        }
        // Three events during one query lead to one more query, not three. The flag is cleared
        // before the call, so events during the new query are noted afresh.
        if (std::exchange(m_nochmal, false))
            baumHolen();
    });
}
