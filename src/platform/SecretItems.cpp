#include "SecretItems.h"

QString wort(SchluesselbundErgebnis ergebnis)
{
    switch (ergebnis) {
    case SchluesselbundErgebnis::ok:
        return QStringLiteral("ok");
    case SchluesselbundErgebnis::fehlt:
        return QStringLiteral("fehlt");
    case SchluesselbundErgebnis::schonDa:
        return QStringLiteral("schon vorhanden");
    case SchluesselbundErgebnis::gesperrt:
        return QStringLiteral("gesperrt");
    case SchluesselbundErgebnis::abgelehnt:
        return QStringLiteral("abgelehnt");
    case SchluesselbundErgebnis::nichtErreichbar:
        return QStringLiteral("nicht erreichbar");
    case SchluesselbundErgebnis::fehlgeschlagen:
        return QStringLiteral("fehlgeschlagen");
    }
    return QStringLiteral("unbekannt");
}
