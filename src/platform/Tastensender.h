#pragma once

#include <cstdint>
#include <linux/input-event-codes.h>

// Sends the paste and copy keys to the window with the focus.
class Tastensender {
public:
    virtual ~Tastensender() = default;

    // False where the desktop lets us send no keys now.
    virtual bool verfuegbar() const = 0;
    // Whether the desktop is still being asked (keys may become available).
    virtual bool ausstehend() const { return false; }
    // One key down or up, at its Linux input code (KEY_V is 47).
    virtual void taste(std::uint32_t code, bool unten) = 0;
    // Control (with Shift) and the key, pressed and let go.
    virtual void kuerzel(std::uint32_t code, bool mitUmschalt)
    {
        taste(KEY_LEFTCTRL, true);
        if (mitUmschalt)
            taste(KEY_LEFTSHIFT, true);
        taste(code, true);
        taste(code, false);
        if (mitUmschalt)
            taste(KEY_LEFTSHIFT, false);
        taste(KEY_LEFTCTRL, false);
    }
};
