/*
 * Types through a virtual keyboard on the compositor's seat. The constructor compiles an XKB
 * keymap, hands its text to the compositor in a memory file and keeps a matching local key state.
 * taste() sends a key and, using that state, the modifiers that result; codeVon() searches the
 * same keymap backwards. If any step of the setup fails, m_tastatur stays null and taste() does
 * nothing.
 */
#include "VirtuelleTastatur.h"

#include "WaylandVerbindung.h"
#include "platform/Log.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// Linux input codes are X key codes minus 8.
constexpr std::uint32_t xVersatz = 8;

// Milliseconds of the monotonic clock, as real keyboards stamp their keys (Qt takes a key
// stamped 0 for no key).
std::uint32_t zeit()
{
    timespec jetzt {};
    clock_gettime(CLOCK_MONOTONIC, &jetzt);
    // 2 s and 500000000 ns give 2500. The value wraps after about 49 days, as Wayland's 32-bit
    // timestamps do.
    return std::uint32_t(jetzt.tv_sec * 1000 + jetzt.tv_nsec / 1000000);
}

} // namespace

VirtuelleTastatur::VirtuelleTastatur(WaylandVerbindung& verbindung, const QString& belegung)
    : m_verbindung(verbindung)
{
    // Both objects must already be known, so this is to be constructed after the compositor has
    // announced its globals; nothing is retried later.
    if (!verbindung.virtuelleTastaturen() || !verbindung.sitz())
        return;
    m_kontext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const QByteArray layout = belegung.toUtf8();
    // The evdev rules number the keys as input code plus 8, which xVersatz relies on.
    const xkb_rule_names namen {"evdev", "pc105", layout.constData(), "", ""};
    m_belegung = m_kontext ? xkb_keymap_new_from_names(m_kontext, &namen, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!m_belegung) {
        qCWarning(lcApp).noquote() << QStringLiteral("Tastaturbelegung „%1“ nicht ladbar").arg(belegung);
        return;
    }
    m_zustand = xkb_state_new(m_belegung);
    char* text = xkb_keymap_get_as_string(m_belegung, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating zero counts, as the receiver reads the mapped memory as a C string.
    const size_t groesse = std::strlen(text) + 1;
    // The protocol passes the keymap as a file descriptor; a memory file needs no path on disk.
    const int fd = memfd_create("velodikt-tastatur", MFD_CLOEXEC);
    const bool geschrieben = fd >= 0 && ::write(fd, text, groesse) == ssize_t(groesse);
    std::free(text);
    if (!geschrieben) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_tastatur
        = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(verbindung.virtuelleTastaturen(), verbindung.sitz());
    // Must precede the first key: the protocol treats a key without a keymap as an error.
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed right
    // after.
    zwp_virtual_keyboard_v1_keymap(m_tastatur, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(groesse));
    ::close(fd);
    verbindung.senden();
}

VirtuelleTastatur::~VirtuelleTastatur()
{
    if (m_tastatur) {
        zwp_virtual_keyboard_v1_destroy(m_tastatur);
        m_verbindung.senden();
    }
    if (m_zustand)
        xkb_state_unref(m_zustand);
    if (m_belegung)
        xkb_keymap_unref(m_belegung);
    if (m_kontext)
        xkb_context_unref(m_kontext);
}

void VirtuelleTastatur::taste(std::uint32_t code, bool unten)
{
    if (!m_tastatur || m_verbindung.getrennt())
        return;
    zwp_virtual_keyboard_v1_key(
        m_tastatur, zeit(), code, unten ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // Keeps the local state in step with what was sent; left Shift, code 42, is key 50 here. A
    // press without its release would leave the modifier set for all later keys.
    const auto geaendert = xkb_state_update_key(m_zustand, code + xVersatz, unten ? XKB_KEY_DOWN : XKB_KEY_UP);
    // The compositor is told the modifiers explicitly. A plain letter changes none of these parts
    // and needs no second message.
    if (geaendert
        & (XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED | XKB_STATE_MODS_LOCKED | XKB_STATE_LAYOUT_EFFECTIVE))
        zwp_virtual_keyboard_v1_modifiers(m_tastatur, xkb_state_serialize_mods(m_zustand, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(m_zustand, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(m_zustand, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(m_zustand, XKB_STATE_LAYOUT_EFFECTIVE));
    m_verbindung.senden();
}

std::uint32_t VirtuelleTastatur::codeVon(std::uint32_t keysym) const
{
    if (!m_belegung)
        return 0;
    for (xkb_keycode_t k = xkb_keymap_min_keycode(m_belegung); k <= xkb_keymap_max_keycode(m_belegung); ++k) {
        const xkb_keysym_t* syms = nullptr;
        // Level 0 of layout 0 is the key without modifiers. Keys that give several symbols at once
        // are passed over, and the first match wins: V sits at key 55 and yields 47.
        if (xkb_keymap_key_get_syms_by_level(m_belegung, k, 0, 0, &syms) == 1 && syms[0] == keysym)
            return k - xVersatz;
    }
    return 0;
}
