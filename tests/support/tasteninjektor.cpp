// Types on a Wayland compositor through one virtual keyboard that stays for the whole
// test: a keyboard's first key after it appears may be lost, so it types a warm-up key
// before it says "bereit".
//   tasteninjektor [BELEGUNG]
// Standard input takes "druck KEYSYM", "los KEYSYM" and "tippe KEYSYM" (xkb names such as
// Control_R, ISO_Level3_Shift, q); each line is answered "ok: …" once the compositor has
// handled it, or "fehler: …".
#include "platform/wayland/VirtuelleTastatur.h"
#include "platform/wayland/WaylandVerbindung.h"

#include <QCoreApplication>
#include <iostream>
#include <string>
#include <xkbcommon/xkbcommon.h>

using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto verbindung = WaylandVerbindung::oeffnen();
    if (!verbindung || !verbindung->abgleichen(5s)) {
        std::cout << "fehler: kein Wayland-Compositor" << std::endl;
        return 1;
    }
    VirtuelleTastatur tastatur(*verbindung, argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("us"));
    if (!tastatur.verfuegbar()) {
        std::cout << "fehler: keine virtuelle Tastatur" << std::endl;
        return 1;
    }
    const std::uint32_t umschalt = tastatur.codeVon(XKB_KEY_Shift_L);
    tastatur.taste(umschalt, true);
    tastatur.taste(umschalt, false);
    if (!verbindung->abgleichen(5s))
        return 1;
    std::cout << "bereit" << std::endl;

    for (std::string zeile; std::getline(std::cin, zeile);) {
        const auto leer = zeile.find(' ');
        const std::string was = zeile.substr(0, leer);
        const std::string name = leer == std::string::npos ? std::string() : zeile.substr(leer + 1);
        const std::uint32_t code = tastatur.codeVon(xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS));
        if (code == 0 || (was != "druck" && was != "los" && was != "tippe" && was != "kuerzel")) {
            std::cout << "fehler: " << zeile << std::endl;
            continue;
        }
        if (was == "kuerzel")
            tastatur.kuerzel(code, false);
        else if (was != "los")
            tastatur.taste(code, true);
        if (was != "druck" && was != "kuerzel")
            tastatur.taste(code, false);
        std::cout << (verbindung->abgleichen(5s) ? "ok: " : "fehler: ") << zeile << std::endl;
    }
    return 0;
}
