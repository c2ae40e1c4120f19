/*
 * Shows a picture as an overlay at the bottom edge of an output through the layer shell protocol,
 * and reports left clicks on it. zeigen stores the picture and creates or resizes the surface;
 * drawing then waits for the compositor's configure, which konfigurieren acknowledges before it
 * calls malen. malen copies the picture into shared memory from freierPuffer and commits it.
 * Hiding, a close by the compositor and destruction all go through abbauen, after which the next
 * zeigen starts afresh.
 */
#include "EbenenFlaeche.h"

#include "WaylandVerbindung.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <cstring>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

// Shared memory the compositor reads the picture from; busy until it releases it.
struct EbenenFlaeche::Puffer {
    wl_buffer* puffer = nullptr;
    void* speicher = nullptr;
    size_t laenge = 0;
    QSize groesse;
    // Set by malen, cleared by the release event through a pointer to this very field, so a Puffer
    // must not move in memory while its buffer exists.
    bool belegt = false;

    ~Puffer()
    {
        if (puffer)
            wl_buffer_destroy(puffer);
        if (speicher)
            munmap(speicher, laenge);
    }
    QImage bild()
    {
        // A view of the shared memory, not a copy: it must not outlive this Puffer. Rows are
        // packed at 4 bytes a pixel.
        return QImage(static_cast<uchar*>(speicher), groesse.width(), groesse.height(), groesse.width() * 4,
            QImage::Format_ARGB32_Premultiplied);
    }
};

namespace {

const wl_buffer_listener pufferHoerer
    = {.release = [](void* daten, wl_buffer*) { *static_cast<bool*>(daten) = false; }};

} // namespace

EbenenFlaeche::EbenenFlaeche(WaylandVerbindung& verbindung, QObject* parent)
    : Ebene(parent)
    , m_verbindung(verbindung)
{
    if (verbindung.sitz()) {
        // Static because libwayland keeps only the address of a listener.
        static const wl_pointer_listener hoerer = {
            .enter =
                [](void* daten, wl_pointer*, uint32_t, wl_surface* o, wl_fixed_t x, wl_fixed_t y) {
                    auto* selbst = static_cast<EbenenFlaeche*>(daten);
                    // The pointer belongs to the whole seat, so it may enter other surfaces of
                    // this program too.
                    selbst->m_zeigerDrin = o && o == selbst->m_oberflaeche;
                    selbst->m_zeigerStelle = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
                },
            .leave = [](void* daten, wl_pointer*, uint32_t,
                         wl_surface*) { static_cast<EbenenFlaeche*>(daten)->m_zeigerDrin = false; },
            .motion =
                [](void* daten, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
                    static_cast<EbenenFlaeche*>(daten)->m_zeigerStelle = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
                },
            .button =
                [](void* daten, wl_pointer*, uint32_t, uint32_t, uint32_t knopf, uint32_t zustand) {
                    auto* selbst = static_cast<EbenenFlaeche*>(daten);
                    // A button event carries no position; the one from the last enter or motion is
                    // reported, in surface coordinates.
                    if (selbst->m_zeigerDrin && knopf == BTN_LEFT && zustand == WL_POINTER_BUTTON_STATE_PRESSED)
                        Q_EMIT selbst->geklickt(selbst->m_zeigerStelle.toPoint());
                },
            .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
            .frame = nullptr,
            .axis_source = nullptr,
            .axis_stop = nullptr,
            .axis_discrete = nullptr,
            .axis_value120 = nullptr,
        };
        // Our seat is bound at version 1: a seat without a pointer gives an inert one.
        m_zeiger = wl_seat_get_pointer(verbindung.sitz());
        wl_pointer_add_listener(m_zeiger, &hoerer, this);
    }
}

EbenenFlaeche::~EbenenFlaeche()
{
    abbauen();
    if (m_zeiger)
        wl_pointer_destroy(m_zeiger);
    m_verbindung.senden();
}

bool EbenenFlaeche::verfuegbar() const
{
    return m_verbindung.ebenen() && m_verbindung.compositor() && m_verbindung.shm();
}

void EbenenFlaeche::anlegen(QSize groesse)
{
    static const zwlr_layer_surface_v1_listener hoerer = {.configure = konfigurieren, .closed = geschlossen};
    m_oberflaeche = wl_compositor_create_surface(m_verbindung.compositor());
    m_flaeche = zwlr_layer_shell_v1_get_layer_surface(
        m_verbindung.ebenen(), m_oberflaeche, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "velodikt-overlay");
    zwlr_layer_surface_v1_add_listener(m_flaeche, &hoerer, this);
    // Anchored to one edge only, the surface is centred along it, and the bottom margin is its
    // distance from that edge.
    zwlr_layer_surface_v1_set_anchor(m_flaeche, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM);
    // Zero keeps the keyboard focus where it is while the overlay shows.
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_flaeche, 0);
    zwlr_layer_surface_v1_set_size(m_flaeche, uint32_t(groesse.width()), uint32_t(groesse.height()));
    zwlr_layer_surface_v1_set_margin(m_flaeche, 0, 0, m_abstand, 0);
    m_groesse = groesse;
    m_konfiguriert = false;
    // A new surface takes input everywhere by default, so the region kept from setEingabe is set
    // again before the first commit.
    eingabeSetzen();
    // Without a picture: the compositor answers with a configure first.
    wl_surface_commit(m_oberflaeche);
    m_verbindung.senden();
}

void EbenenFlaeche::abbauen()
{
    // The layer surface is the role of the wl_surface and has to be destroyed before it.
    if (m_flaeche)
        zwlr_layer_surface_v1_destroy(m_flaeche);
    if (m_oberflaeche)
        wl_surface_destroy(m_oberflaeche);
    m_flaeche = nullptr;
    m_oberflaeche = nullptr;
    m_konfiguriert = false;
    // Cleared here so that no click counts until the pointer enters a new surface.
    m_zeigerDrin = false;
    m_puffer.clear();
}

void EbenenFlaeche::zeigen(const QImage& bild, int abstand)
{
    if (!verfuegbar() || bild.isNull())
        return;
    // Kept because the drawing may happen only later, in konfigurieren.
    m_bild = bild;
    if (!m_flaeche) {
        m_abstand = abstand;
        anlegen(bild.size());
        return;
    }
    // Size and margin take effect with the commit. Until the next configure nothing is drawn, and
    // konfigurieren then paints the stored picture at the new size.
    if (bild.size() != m_groesse || abstand != m_abstand) {
        m_abstand = abstand;
        m_groesse = bild.size();
        m_konfiguriert = false;
        zwlr_layer_surface_v1_set_size(m_flaeche, uint32_t(m_groesse.width()), uint32_t(m_groesse.height()));
        zwlr_layer_surface_v1_set_margin(m_flaeche, 0, 0, m_abstand, 0);
        wl_surface_commit(m_oberflaeche);
        m_verbindung.senden();
        return;
    }
    if (m_konfiguriert)
        malen();
}

void EbenenFlaeche::verbergen()
{
    abbauen();
    m_verbindung.senden();
}

void EbenenFlaeche::setEingabe(const QRegion& flaeche)
{
    // Remembered even without a surface, for anlegen to apply.
    m_eingabe = flaeche;
    if (!m_oberflaeche)
        return;
    eingabeSetzen();
    wl_surface_commit(m_oberflaeche);
    m_verbindung.senden();
}

void EbenenFlaeche::eingabeSetzen()
{
    // An empty m_eingabe gives an empty region: the surface then takes no pointer input and clicks
    // reach what lies below.
    wl_region* region = wl_compositor_create_region(m_verbindung.compositor());
    for (const QRect& r : m_eingabe)
        wl_region_add(region, r.x(), r.y(), r.width(), r.height());
    wl_surface_set_input_region(m_oberflaeche, region);
    // Setting the region copied it, so the object is no longer needed.
    wl_region_destroy(region);
}

EbenenFlaeche::Puffer* EbenenFlaeche::freierPuffer()
{
    for (auto& p : m_puffer)
        if (!p->belegt && p->groesse == m_groesse)
            return p.get();
    // Two per size at most; a busy compositor gets the next picture later.
    std::erase_if(m_puffer, [&](const auto& p) { return !p->belegt && p->groesse != m_groesse; });
    // Busy buffers of an old size are kept and count as well, since the compositor may still read
    // them.
    if (m_puffer.size() >= 2)
        return nullptr;
    auto p = std::make_unique<Puffer>();
    p->groesse = m_groesse;
    // 4 bytes a pixel: a picture of 400 x 100 takes 160000 bytes.
    p->laenge = size_t(m_groesse.width()) * size_t(m_groesse.height()) * 4;
    const int fd = memfd_create("velodikt-overlay", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(p->laenge)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    p->speicher = mmap(nullptr, p->laenge, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p->speicher == MAP_FAILED) {
        // The destructor unmaps whatever is not null, and MAP_FAILED is not null.
        p->speicher = nullptr;
        ::close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(m_verbindung.shm(), fd, int32_t(p->laenge));
    p->puffer = wl_shm_pool_create_buffer(
        pool, 0, m_groesse.width(), m_groesse.height(), m_groesse.width() * 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and the mapping stays valid without the
    // descriptor.
    wl_shm_pool_destroy(pool);
    ::close(fd);
    wl_buffer_add_listener(p->puffer, &pufferHoerer, &p->belegt);
    m_puffer.push_back(std::move(p));
    return m_puffer.back().get();
}

void EbenenFlaeche::malen()
{
    Puffer* p = freierPuffer();
    // Without a free buffer the surface keeps what it shows. The size check keeps the copy below
    // within both images.
    if (!p || m_bild.size() != m_groesse)
        return;
    // Premultiplied ARGB32 is the compositor's ARGB8888 on a little-endian machine.
    QImage ziel = p->bild();
    const QImage quelle = m_bild.format() == QImage::Format_ARGB32_Premultiplied
        ? m_bild
        : m_bild.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < m_groesse.height(); ++y)
        std::memcpy(ziel.scanLine(y), quelle.constScanLine(y), size_t(m_groesse.width()) * 4);
    // Marked before the commit: from then on the compositor may read the memory, and it must not
    // be written until the release.
    p->belegt = true;
    wl_surface_attach(m_oberflaeche, p->puffer, 0, 0);
    wl_surface_damage(m_oberflaeche, 0, 0, m_groesse.width(), m_groesse.height());
    // Buffer and damage are only pending until this commit applies them together.
    wl_surface_commit(m_oberflaeche);
    m_verbindung.senden();
}

void EbenenFlaeche::konfigurieren(void* daten, zwlr_layer_surface_v1* flaeche, uint32_t serial, uint32_t, uint32_t)
{
    auto* selbst = static_cast<EbenenFlaeche*>(daten);
    // The acknowledgement has to come before the commit in malen that answers this configure.
    zwlr_layer_surface_v1_ack_configure(flaeche, serial);
    // True for the first configure after anlegen or after a change of size or margin, so
    // angezeigtGeworden is emitted again then; other configures only repaint.
    const bool neu = !selbst->m_konfiguriert;
    selbst->m_konfiguriert = true;
    selbst->malen();
    if (neu)
        Q_EMIT selbst->angezeigtGeworden();
}

void EbenenFlaeche::geschlossen(void* daten, zwlr_layer_surface_v1*)
{
    // The output went away: made anew with the next picture.
    static_cast<EbenenFlaeche*>(daten)->abbauen();
}
