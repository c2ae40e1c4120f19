#pragma once

#include "platform/Tastensender.h"

#include <QString>
#include <cstdint>
#include <memory>

class WaylandVerbindung;
struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// A keyboard of our own on the compositor's seat (virtual keyboard protocol): its keys
// reach the focused window as if typed. Keys are Linux input codes (KEY_V is 47); the
// modifiers follow from the keys held, by the keymap of `belegung`.
class VirtuelleTastatur final : public Tastensender {
public:
    explicit VirtuelleTastatur(WaylandVerbindung& verbindung, const QString& belegung = QStringLiteral("us"));
    ~VirtuelleTastatur() override;
    VirtuelleTastatur(const VirtuelleTastatur&) = delete;
    VirtuelleTastatur& operator=(const VirtuelleTastatur&) = delete;

    // False where the compositor offers no virtual keyboards (or the keymap failed).
    bool verfuegbar() const override { return m_tastatur != nullptr; }

    void taste(std::uint32_t code, bool unten) override;
    // The code of the key that types `keysym` without modifiers in this keymap, or 0.
    std::uint32_t codeVon(std::uint32_t keysym) const;

private:
    WaylandVerbindung& m_verbindung;
    xkb_context* m_kontext = nullptr;
    xkb_keymap* m_belegung = nullptr;
    xkb_state* m_zustand = nullptr;
    zwp_virtual_keyboard_v1* m_tastatur = nullptr;
};
