#pragma once

#include <QString>

// How the push-to-talk keys of this desktop are called, for the overview and the settings:
// on X11 AltGr, right Super and right Control; a Wayland desktop binds other keys.
struct Tastenbeschriftung {
    QString velo = QStringLiteral("Alt Gr"); // held for Velo
    QString app = QStringLiteral("Super rechts"); // held for the mode of the application
    QString veloHalten = QStringLiteral("Alt Gr halten");
    QString appHalten = QStringLiteral("Rechte Super-Taste halten");
    QString polnischHalten = QStringLiteral("Strg rechts halten"); // empty: no key held for Polish

    // The keys of the Wayland desktops: sway (right Control, since Alt Gr types on German
    // keyboards), KDE Plasma (combinations: a modifier alone is no shortcut there), GNOME (no
    // keys: a shortcut of the user's own runs velodikt ptt).
    static Tastenbeschriftung sway();
    static Tastenbeschriftung plasma();
    static Tastenbeschriftung gnome();

    // The keys of the running desktop (set once at the start).
    static const Tastenbeschriftung& aktuell();
    static void setAktuell(const Tastenbeschriftung& beschriftung);
};
