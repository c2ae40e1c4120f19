#pragma once

#include <QString>

// How the push-to-talk keys of this desktop are called, for the overview and the settings:
// on X11 AltGr, right Super and right Control; each keyboard of a Wayland desktop says
// which keys it binds there.
struct Tastenbeschriftung {
    QString velo = QStringLiteral("Alt Gr"); // held for Velo
    QString app = QStringLiteral("Super rechts"); // held for the mode of the application
    QString veloHalten = QStringLiteral("Alt Gr halten");
    QString appHalten = QStringLiteral("Rechte Super-Taste halten");
    QString polnischHalten = QStringLiteral("Strg rechts halten"); // empty: no key held for Polish
};
