/*
 * Holds the rules for per-application modes as functions on lists, without reading or storing
 * anything. A mode is a string, either a fixed mode's id or a prefix followed by a custom mode's
 * UUID; wahl resolves it and falls back to Velo Plus whenever it leads nowhere. setzen and
 * ohneEigenen return changed copies, which the caller has to store.
 */
#include "AppModusRegeln.h"

#include "core/Text.h"

namespace {
const QString eigenPraefix = QStringLiteral("eigen:");

ModusWahl veloPlus()
{
    return {Mode::plus, std::nullopt, displayName(Mode::plus)};
}
} // namespace

std::optional<QUuid> AppModusRegeln::eigenerModusId(const QString& modus)
{
    if (!modus.startsWith(eigenPraefix))
        return std::nullopt;
    return Text::uuid(QStringView(modus).mid(eigenPraefix.size()));
}

std::optional<AppModusZuordnung> AppModusRegeln::zuordnung(
    const std::optional<QString>& fuer, const QList<AppModusZuordnung>& in)
{
    if (!fuer || fuer->isEmpty())
        return std::nullopt;
    for (const AppModusZuordnung& z : in)
        if (z.appId == *fuer)
            return z;
    return std::nullopt;
}

ModusWahl AppModusRegeln::wahl(const QString& modus, const QList<EigenerModus>& eigeneModi)
{
    if (const auto id = eigenerModusId(modus)) {
        for (const EigenerModus& eigener : eigeneModi) {
            if (eigener.id != *id)
                continue;
            // A custom mode with a blank instruction counts as unusable, just like a deleted one.
            if (eigener.anweisung.trimmed().isEmpty())
                return veloPlus();
            return {Mode::eigen, eigener.anweisung, eigener.name};
        }
        return veloPlus();
    }
    // Being a known mode isn't enough: it must also be among the fixed ones, so Mode::plus is the
    // answer for the rest.
    if (const auto mode = modusAusId(modus))
        if (std::find(festeModi.begin(), festeModi.end(), *mode) != festeModi.end())
            return {*mode, std::nullopt, displayName(*mode)};
    return veloPlus();
}

QList<AppModusZuordnung> AppModusRegeln::setzen(const AppModusZuordnung& neu, const QList<AppModusZuordnung>& in)
{
    QList<AppModusZuordnung> liste;
    // Drops other entries for the same application, keeping one per appId. With A (id 1) and B (id
    // 2), setting id 1 to B removes the second and replaces the first in place.
    for (const AppModusZuordnung& z : in)
        if (z.appId != neu.appId || z.id == neu.id)
            liste.append(z);
    const auto gleich = std::find_if(liste.begin(), liste.end(), [&](const auto& z) { return z.id == neu.id; });
    if (gleich != liste.end())
        *gleich = neu;
    else
        liste.append(neu);
    return liste;
}

QList<AppModusZuordnung> AppModusRegeln::ohneEigenen(const QUuid& eigenerModus, const QList<AppModusZuordnung>& in)
{
    QList<AppModusZuordnung> liste = in;
    for (AppModusZuordnung& z : liste)
        if (eigenerModusId(z.modus) == eigenerModus)
            z.modus = modusId(Mode::plus);
    return liste;
}
