/*
 * Keeps a private client connection to the compositor and runs it from the Qt event loop. The
 * constructor only asks for the registry and a sync; the globals arrive later through lesen(), and
 * the sync's answer then sets m_bereit. The socket notifier drives lesen() and the dispatcher's
 * aboutToBlock drives senden(). Both turn to pruefen() on failure, which sets m_getrennt for good
 * and reports the loss. abgleichen() does the same reading in a blocking loop of its own.
 */
#include "WaylandVerbindung.h"

#include "platform/Log.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace {

// `daten` points at a bool in the waiting frame of abgleichen(), which destroys the callback
// itself if it leaves before this has run.
void fertig(void* daten, wl_callback* rueckruf, uint32_t)
{
    wl_callback_destroy(rueckruf);
    *static_cast<bool*>(daten) = true;
}
const wl_callback_listener fertigHoerer = {.done = fertig};

} // namespace

// An empty name becomes a null pointer, which lets libwayland take the display from the
// environment. The object returned is not ready yet: its globals stay null until events have been
// read.
std::unique_ptr<WaylandVerbindung> WaylandVerbindung::oeffnen(const QString& name)
{
    const QByteArray ort = name.toLocal8Bit();
    wl_display* anzeige = wl_display_connect(ort.isEmpty() ? nullptr : ort.constData());
    if (!anzeige)
        return nullptr;
    return std::unique_ptr<WaylandVerbindung>(new WaylandVerbindung(anzeige));
}

bool WaylandVerbindung::erreichbar(const QString& name)
{
    const QByteArray ort = name.toLocal8Bit();
    wl_display* anzeige = wl_display_connect(ort.isEmpty() ? nullptr : ort.constData());
    if (anzeige)
        wl_display_disconnect(anzeige);
    return anzeige != nullptr;
}

WaylandVerbindung::WaylandVerbindung(wl_display* anzeige)
    : m_anzeige(anzeige)
{
    // Static because libwayland keeps the pointer to the listener, not a copy.
    static const wl_registry_listener hoerer
        = {.global = &WaylandVerbindung::global, .global_remove = &WaylandVerbindung::globalWeg};
    m_registry = wl_display_get_registry(m_anzeige);
    wl_registry_add_listener(m_registry, &hoerer, this);
    // The globals arrive before the answer to this.
    static const wl_callback_listener bereitHoerer = {.done = [](void* daten, wl_callback* rueckruf, uint32_t) {
        wl_callback_destroy(rueckruf);
        auto* selbst = static_cast<WaylandVerbindung*>(daten);
        selbst->m_bereit = true;
        // Queued, so receivers run after the dispatch has returned; bereit() is already true by
        // then.
        QMetaObject::invokeMethod(selbst, &WaylandVerbindung::bereitGeworden, Qt::QueuedConnection);
    }};
    wl_callback_add_listener(wl_display_sync(m_anzeige), &bereitHoerer, this);

    m_leser = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_anzeige), QSocketNotifier::Read);
    connect(m_leser.get(), &QSocketNotifier::activated, this, &WaylandVerbindung::lesen);
    // Requests made while handling any event go out before the loop sleeps.
    if (auto* verteiler = QAbstractEventDispatcher::instance(thread()))
        connect(verteiler, &QAbstractEventDispatcher::aboutToBlock, this, &WaylandVerbindung::senden);
    // Sends the registry request and the sync at once. On a thread without an event dispatcher no
    // aboutToBlock would do it.
    senden();
}

WaylandVerbindung::~WaylandVerbindung()
{
    // The notifier goes first, as it watches the socket that the disconnect closes. The proxies
    // follow while the display they belong to still exists.
    m_leser.reset();
    // Frees only our side of the object; no request goes to the compositor.
    if (m_tastaturen)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_tastaturen));
    if (m_datenKontrolle)
        zwlr_data_control_manager_v1_destroy(m_datenKontrolle);
    if (m_ebenen)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_ebenen));
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
    if (m_sitz)
        wl_seat_destroy(m_sitz);
    if (m_registry)
        wl_registry_destroy(m_registry);
    // The disconnect does not flush, so the destroy requests above are written out here.
    wl_display_flush(m_anzeige);
    wl_display_disconnect(m_anzeige);
}

void WaylandVerbindung::global(
    void* daten, wl_registry* registry, uint32_t name, const char* schnittstelle, uint32_t angeboten)
{
    auto* selbst = static_cast<WaylandVerbindung*>(daten);
    const auto binden
        = [&](const wl_interface* art, uint32_t version) { return wl_registry_bind(registry, name, art, version); };
    // Only the first seat is bound; further ones are ignored.
    if (std::strcmp(schnittstelle, wl_seat_interface.name) == 0 && !selbst->m_sitz)
        selbst->m_sitz = static_cast<wl_seat*>(binden(&wl_seat_interface, 1));
    else if (std::strcmp(schnittstelle, wl_compositor_interface.name) == 0)
        selbst->m_compositor = static_cast<wl_compositor*>(binden(&wl_compositor_interface, 4));
    else if (std::strcmp(schnittstelle, wl_shm_interface.name) == 0)
        selbst->m_shm = static_cast<wl_shm*>(binden(&wl_shm_interface, 1));
    else if (std::strcmp(schnittstelle, zwlr_layer_shell_v1_interface.name) == 0)
        selbst->m_ebenen = static_cast<zwlr_layer_shell_v1*>(binden(&zwlr_layer_shell_v1_interface, 1));
    else if (std::strcmp(schnittstelle, zwlr_data_control_manager_v1_interface.name) == 0) {
        // The second version adds the primary selection.
        selbst->m_datenKontrolleVersion = std::min<uint32_t>(angeboten, 2);
        // An offer of 1 binds version 1 and leaves primaereAuswahl() false; 2 or more binds
        // version 2. Binding above the offer would be a protocol error.
        selbst->m_datenKontrolle = static_cast<zwlr_data_control_manager_v1*>(
            binden(&zwlr_data_control_manager_v1_interface, selbst->m_datenKontrolleVersion));
    } else if (std::strcmp(schnittstelle, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        selbst->m_tastaturen
            = static_cast<zwp_virtual_keyboard_manager_v1*>(binden(&zwp_virtual_keyboard_manager_v1_interface, 1));
}

// libwayland aborts on an event whose listener entry is null, hence the empty handler. Bound
// objects are kept until the destructor.
void WaylandVerbindung::globalWeg(void*, wl_registry*, uint32_t) { }

void WaylandVerbindung::senden()
{
    if (m_getrennt)
        return;
    // EAGAIN only means the compositor reads slowly; the rest goes with the next flush.
    if (wl_display_flush(m_anzeige) < 0 && errno != EAGAIN)
        pruefen();
}

void WaylandVerbindung::lesen()
{
    if (m_getrennt)
        return;
    // prepare_read refuses while events are still queued, so those are dispatched until it
    // succeeds. Its success must be followed by the read below.
    while (wl_display_prepare_read(m_anzeige) != 0)
        if (wl_display_dispatch_pending(m_anzeige) < 0)
            return pruefen();
    // The socket is readable: this does not wait.
    if (wl_display_read_events(m_anzeige) < 0)
        return pruefen();
    // The read only queues the events; the handlers run here.
    if (wl_display_dispatch_pending(m_anzeige) < 0)
        return pruefen();
    senden();
}

void WaylandVerbindung::pruefen()
{
    const int fehler = wl_display_get_error(m_anzeige);
    if (fehler == 0 || m_getrennt)
        return;
    m_getrennt = true;
    // A broken socket stays readable and would wake the loop without end.
    m_leser->setEnabled(false);
    qCWarning(lcApp).noquote()
        << QStringLiteral("Wayland-Verbindung verloren: %1").arg(QString::fromLocal8Bit(std::strerror(fehler)));
    Q_EMIT verbindungVerloren();
}

bool WaylandVerbindung::abgleichen(std::chrono::milliseconds frist)
{
    bool fertigGemeldet = false;
    // The compositor handles requests in order, so the answer to this one shows that all earlier
    // ones were handled.
    wl_callback* rueckruf = wl_display_sync(m_anzeige);
    wl_callback_add_listener(rueckruf, &fertigHoerer, &fertigGemeldet);
    // Unanswered, it must not write into this frame later.
    const auto aufgeben = qScopeGuard([&] {
        if (!fertigGemeldet)
            wl_callback_destroy(rueckruf);
    });
    QElapsedTimer uhr;
    uhr.start();
    while (!fertigGemeldet && !m_getrennt) {
        if (wl_display_flush(m_anzeige) < 0 && errno != EAGAIN)
            break;
        // With a `frist` of 200 ms and 150 elapsed, poll waits at most 50; at 200 the answer is
        // false.
        const qint64 rest = frist.count() - uhr.elapsed();
        if (rest <= 0)
            return false;
        pollfd fd {wl_display_get_fd(m_anzeige), POLLIN, 0};
        // Events already read into the queue do not make the socket readable again: without this,
        // poll could wait for an answer that is already here.
        if (wl_display_dispatch_pending(m_anzeige) < 0)
            break;
        if (fertigGemeldet)
            break;
        if (::poll(&fd, 1, int(rest)) > 0)
            lesen();
    }
    pruefen();
    // An answer followed by a lost connection still counts as failure.
    return fertigGemeldet && !m_getrennt;
}
