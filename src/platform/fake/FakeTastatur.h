#pragma once

#include "platform/Tastatur.h"

#include <QHash>

// A keyboard the test plays: modifier changes, key presses and shortcut presses.
class FakeTastatur final : public Tastatur {
    Q_OBJECT
public:
    using Tastatur::Tastatur;

    KuerzelAnmeldung registrieren(Qt::Key buchstabe, int kennung) override
    {
        if (verweigert.contains(kennung))
            return verweigert.value(kennung);
        registriert.insert(kennung, buchstabe);
        return KuerzelAnmeldung::ok;
    }
    void freigeben(int kennung) override { registriert.remove(kennung); }
    bool freigabeKannFehlen() const override { return freigabeUnsicher; }
    void alleinMaskieren(int taste) override { maskiert << taste; }

    void modifier(int taste, bool unten, Qt::KeyboardModifiers gehalten, double zeit = 0)
    {
        Q_EMIT modifierGeaendert({taste, unten, gehalten, zeit});
    }
    // A modifier key goes down or up, with `dazu` held besides it.
    void druecken(int taste, Qt::KeyboardModifiers dazu = {}) { modifier(taste, true, dazu | eigener(taste)); }
    void loslassen(int taste, Qt::KeyboardModifiers dazu = {}) { modifier(taste, false, dazu); }
    void taste() { Q_EMIT tasteGedrueckt(); }
    void kuerzel(int kennung) { Q_EMIT kuerzelGedrueckt(kennung); }

    QHash<int, Qt::Key> registriert; // identifier → letter
    QHash<int, KuerzelAnmeldung> verweigert; // identifier → outcome of a refused registration
    bool freigabeUnsicher = false;
    QList<int> maskiert; // keys whose lone release was masked

private:
    static Qt::KeyboardModifier eigener(int taste)
    {
        switch (taste) {
        case KEY_LEFTALT:
        case KEY_RIGHTALT:
            return Qt::AltModifier;
        case KEY_LEFTCTRL:
        case KEY_RIGHTCTRL:
            return Qt::ControlModifier;
        case KEY_LEFTMETA:
        case KEY_RIGHTMETA:
            return Qt::MetaModifier;
        }
        return Qt::ShiftModifier;
    }
};
