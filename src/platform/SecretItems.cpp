/*
 * Turns a keyring failure into a fixed German word for log lines.
 */
#include "SecretItems.h"

QString wort(SchluesselbundFehler fehler)
{
    switch (fehler) {
    case SchluesselbundFehler::gesperrt:
        return QStringLiteral("gesperrt");
    case SchluesselbundFehler::abgelehnt:
        return QStringLiteral("abgelehnt");
    case SchluesselbundFehler::nichtErreichbar:
        return QStringLiteral("nicht erreichbar");
    case SchluesselbundFehler::fehlgeschlagen:
        return QStringLiteral("fehlgeschlagen");
    }
    // Reached only by a number that no enumerator carries, such as one cast to the type.
    return QStringLiteral("unbekannt");
}
