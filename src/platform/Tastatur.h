#pragma once

#include "Tastenbeschriftung.h"

#include <QObject>
#include <QString>
#include <linux/input-event-codes.h>

// A modifier key went down or up anywhere on the desktop.
struct ModifierEreignis {
    int taste = 0; // evdev code of the key that changed (KEY_RIGHTALT …)
    bool unten = false;
    // Every modifier held after the change, left and right keys alike.
    Qt::KeyboardModifiers gehalten;
    double zeit = 0; // seconds
};

// Desktops that tell only "pressed" and "released" of a push-to-talk shortcut hand it on as
// the change of the key it stands for on X11.
struct PushToTalkTaste {
    int taste;
    Qt::KeyboardModifier modifier;

    ModifierEreignis ereignis(bool unten) const
    {
        return {taste, unten, unten ? Qt::KeyboardModifiers(modifier) : Qt::NoModifier, 0};
    }
};
namespace PushToTalk {
inline constexpr PushToTalkTaste velo {KEY_RIGHTALT, Qt::AltModifier};
inline constexpr PushToTalkTaste app {KEY_RIGHTMETA, Qt::MetaModifier};
} // namespace PushToTalk

// What became of a shortcut asked for.
enum class KuerzelAnmeldung { ok, belegt, unbekannteTaste };
// The outcome as a word, for log lines.
QString wort(KuerzelAnmeldung anmeldung);

// Keyboard input of the whole desktop and global shortcuts.
//
// Contract: the signals arrive on the main thread. registrieren() takes Control+Alt plus a
// letter (Qt::Key_A … Qt::Key_Z; the key where the letter sits on a US keyboard, so the
// shortcuts stay put when the user switches layouts); a registered shortcut reports its
// identifier.
class Tastatur : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual KuerzelAnmeldung registrieren(Qt::Key buchstabe, int kennung) = 0;
    virtual void freigeben(int kennung) = 0;
    // Whether a key's release may never be reported (some desktops drop it when another
    // key was typed while it was held).
    virtual bool freigabeKannFehlen() const { return false; }
    // How the push-to-talk keys are called here, for the overview and the settings.
    virtual Tastenbeschriftung beschriftung() const { return {}; }
    // At quit: gives back what the desktop keeps for us (bindings that do nothing without us).
    virtual void beenden() { }
    // While the push-to-talk modifier `taste` (KEY_RIGHTALT …) is held: makes sure neither the
    // focused application nor the desktop sees it pressed and released alone (Alt opens the
    // menu bar, Super the launcher), with one key event that means nothing. Nothing once the
    // key is up, and nothing where the desktop's binding takes the key or it is part of a
    // key combination anyway.
    virtual void alleinMaskieren(int taste) { Q_UNUSED(taste); }

Q_SIGNALS:
    void modifierGeaendert(ModifierEreignis ereignis);
    // A key went down that is no modifier (Caps Lock and AltGr's level keys count as
    // modifiers): typing.
    void tasteGedrueckt();
    void kuerzelGedrueckt(int kennung);
};
