#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_compositor;
struct wl_shm;
struct zwlr_layer_shell_v1;
struct zwlr_data_control_manager_v1;
struct zwp_virtual_keyboard_manager_v1;

// A connection of our own to the Wayland compositor, apart from Qt's: Qt's windows get
// no serials for a background application, so the clipboard, keystrokes and the overlay
// go through protocols for clients like ours. Events are read on the thread's event loop.
class WaylandVerbindung : public QObject {
    Q_OBJECT
public:
    // The compositor at `name` (WAYLAND_DISPLAY's form: a name in the runtime folder or a
    // path); nothing when none answers there.
    static std::unique_ptr<WaylandVerbindung> oeffnen(const QString& name = {});
    // Whether a compositor answers there; needs no event loop (before the application object).
    static bool erreichbar(const QString& name = {});
    ~WaylandVerbindung() override;

    // Whether the compositor has named its globals (bereitGeworden follows once).
    bool bereit() const { return m_bereit; }
    bool getrennt() const { return m_getrennt; }

    wl_display* anzeige() const { return m_anzeige; }
    wl_seat* sitz() const { return m_sitz; }
    wl_compositor* compositor() const { return m_compositor; }
    wl_shm* shm() const { return m_shm; }
    // Each absent where the compositor does not offer it.
    zwlr_layer_shell_v1* ebenen() const { return m_ebenen; }
    zwlr_data_control_manager_v1* datenKontrolle() const { return m_datenKontrolle; }
    // Whether data control reaches the primary selection too.
    bool primaereAuswahl() const { return m_datenKontrolle && m_datenKontrolleVersion >= 2; }
    zwp_virtual_keyboard_manager_v1* virtuelleTastaturen() const { return m_tastaturen; }

    // Hands what was asked for to the compositor.
    void senden();
    // For tools and tests, never the GUI thread: waits until the compositor has handled
    // everything sent so far; false after `frist` or when the connection broke.
    bool abgleichen(std::chrono::milliseconds frist);

Q_SIGNALS:
    void bereitGeworden();
    // The compositor went away or ended the connection for a protocol error.
    void verbindungVerloren();

private:
    explicit WaylandVerbindung(wl_display* anzeige);
    void lesen();
    void pruefen();

    static void global(
        void* daten, wl_registry* registry, uint32_t name, const char* schnittstelle, uint32_t angeboten);
    static void globalWeg(void* daten, wl_registry* registry, uint32_t name);

    wl_display* m_anzeige = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_sitz = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_ebenen = nullptr;
    zwlr_data_control_manager_v1* m_datenKontrolle = nullptr;
    uint32_t m_datenKontrolleVersion = 0;
    zwp_virtual_keyboard_manager_v1* m_tastaturen = nullptr;
    std::unique_ptr<QSocketNotifier> m_leser;
    bool m_bereit = false;
    bool m_getrennt = false;
};
