/*
 * Builds the label sets that replace the struct's X11 defaults and keeps one set for the whole
 * process. The factories only return a set; aktuell() shows it once setAktuell() has stored it.
 */
#include "Tastenbeschriftung.h"

namespace {

Tastenbeschriftung& gesetzt()
{
    // Built on first use with the X11 defaults, so aktuell() has an answer before any
    // setAktuell().
    static Tastenbeschriftung beschriftung;
    return beschriftung;
}

} // namespace

Tastenbeschriftung Tastenbeschriftung::sway()
{
    // app and appHalten keep their defaults, the right Super key.
    Tastenbeschriftung t;
    t.velo = QStringLiteral("Strg rechts");
    t.veloHalten = QStringLiteral("Strg rechts halten");
    t.polnischHalten.clear();
    return t;
}

Tastenbeschriftung Tastenbeschriftung::plasma()
{
    Tastenbeschriftung t;
    t.velo = QStringLiteral("Super+Leertaste");
    t.veloHalten = QStringLiteral("Super+Leertaste halten");
    t.app = QStringLiteral("Super+Umschalt+Leertaste");
    t.appHalten = QStringLiteral("Super+Umschalt+Leertaste halten");
    t.polnischHalten.clear();
    return t;
}

Tastenbeschriftung Tastenbeschriftung::gnome()
{
    Tastenbeschriftung t;
    t.velo = QStringLiteral("eigenes Tastenkürzel");
    t.veloHalten = QStringLiteral("Eigenes Tastenkürzel drücken");
    t.app = QStringLiteral("eigenes Tastenkürzel (--mode app)");
    t.appHalten = QStringLiteral("Eigenes Tastenkürzel (--mode app) drücken");
    t.polnischHalten.clear();
    return t;
}

const Tastenbeschriftung& Tastenbeschriftung::aktuell()
{
    return gesetzt();
}

void Tastenbeschriftung::setAktuell(const Tastenbeschriftung& beschriftung)
{
    gesetzt() = beschriftung;
}
