/*
 * Turns the outcome of registering a shortcut into a word; a value outside the enum gives a null
 * string.
 */
#include "Tastatur.h"

QString wort(KuerzelAnmeldung anmeldung)
{
    switch (anmeldung) {
    case KuerzelAnmeldung::ok:
        return QStringLiteral("ok");
    case KuerzelAnmeldung::belegt:
        return QStringLiteral("belegt");
    case KuerzelAnmeldung::unbekannteTaste:
        return QStringLiteral("Taste fehlt in der Tastaturbelegung");
    }
    return {};
}
