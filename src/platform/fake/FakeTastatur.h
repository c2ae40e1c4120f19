#pragma once

#include "platform/Tastatur.h"

#include <QHash>

// A keyboard the test plays: modifier changes, key presses and shortcut presses.
class FakeTastatur final : public Tastatur {
    Q_OBJECT
public:
    using Tastatur::Tastatur;

    int registrieren(int keyCode, int kennung) override
    {
        if (verweigert.contains(kennung))
            return verweigert.value(kennung);
        registriert.insert(kennung, keyCode);
        return 0;
    }
    void freigeben(int kennung) override { registriert.remove(kennung); }
    bool freigabeKannFehlen() const override { return freigabeUnsicher; }

    void modifier(std::uint64_t flags, int keyCode, double zeit = 0)
    {
        Q_EMIT modifierGeaendert({flags, keyCode, zeit});
    }
    void taste() { Q_EMIT tasteGedrueckt(); }
    void kuerzel(int kennung) { Q_EMIT kuerzelGedrueckt(kennung); }

    QHash<int, int> registriert; // identifier → key code
    QHash<int, int> verweigert; // identifier → status of a refused registration
    bool freigabeUnsicher = false;
};
