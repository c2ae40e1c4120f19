/*
 * Holds one shared labelling, default-constructed on first use; setAktuell overwrites it in place,
 * so references from aktuell see the change.
 */
#include "Tastenbeschriftung.h"

namespace {

Tastenbeschriftung& gesetzt()
{
    static Tastenbeschriftung beschriftung;
    return beschriftung;
}

} // namespace

const Tastenbeschriftung& Tastenbeschriftung::aktuell()
{
    return gesetzt();
}

void Tastenbeschriftung::setAktuell(const Tastenbeschriftung& beschriftung)
{
    gesetzt() = beschriftung;
}
