#pragma once

#include "Tastenbeschriftung.h"

#include <QObject>
#include <cstdint>

// A change of the modifier keys anywhere on the desktop: the raw flags (with each
// right-hand key's own device bit), the hardware code of the key that changed, and when.
struct ModifierEreignis {
    std::uint64_t flags = 0;
    int keyCode = 0;
    double zeit = 0; // seconds
};

// Flag bits of modifier events.
namespace TastenFlag {
inline constexpr std::uint64_t rechteOption = 0x40;
inline constexpr std::uint64_t rechterBefehl = 0x10;
inline constexpr std::uint64_t rechteControl = 0x2000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t function = 0x800000;
} // namespace TastenFlag

// Desktops that tell only "pressed" and "released" of a push-to-talk shortcut hand it on as
// the modifier change of the key it stands for on X11.
struct PushToTalkTaste {
    int keyCode;
    std::uint64_t flags;
};
namespace PushToTalk {
inline constexpr PushToTalkTaste velo {61, TastenFlag::option | TastenFlag::rechteOption};
inline constexpr PushToTalkTaste app {54, TastenFlag::command | TastenFlag::rechterBefehl};
} // namespace PushToTalk

// The letter of a shortcut registered at an ANSI key code (see Tastatur::registrieren),
// or 0 for a code no shortcut uses.
inline char kuerzelBuchstabe(int keyCode)
{
    switch (keyCode) {
    case 0:
        return 'a';
    case 1:
        return 's';
    case 14:
        return 'e';
    case 15:
        return 'r';
    case 35:
        return 'p';
    }
    return 0;
}

// Keyboard input of the whole desktop and global shortcuts.
//
// Contract: the signals arrive on the main thread. registrieren() takes Control+Option plus
// the key at a hardware position (codes of an ANSI keyboard: A 0, S 1, E 14, R 15, P 35)
// and answers 0 or a non-zero status; a registered shortcut reports its identifier.
class Tastatur : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int registrieren(int keyCode, int kennung) = 0;
    virtual void freigeben(int kennung) = 0;
    // Whether a key's release may never be reported (some desktops drop it when another
    // key was typed while it was held).
    virtual bool freigabeKannFehlen() const { return false; }
    // How the push-to-talk keys are called here, for the overview and the settings.
    virtual Tastenbeschriftung beschriftung() const { return {}; }
    // At quit: gives back what the desktop keeps for us (bindings that do nothing without us).
    virtual void beenden() { }

Q_SIGNALS:
    void modifierGeaendert(ModifierEreignis ereignis);
    // A key went down that is neither one of the modifiers above nor any other modifier
    // (Caps Lock, AltGr's level keys): typing.
    void tasteGedrueckt();
    void kuerzelGedrueckt(int kennung);
};
