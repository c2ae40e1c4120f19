/*
 * Matches the remembered id against the current list, so the id of a deleted mode falls back to
 * the first entry.
 */
#include "AktiverEigenerModusSpeicher.h"

std::optional<EigenerModus> AktiverEigenerModusSpeicher::aktiver(
    const QList<EigenerModus>& in, const std::optional<QUuid>& gemerkt)
{
    if (gemerkt)
        for (const EigenerModus& modus : in)
            if (modus.id == *gemerkt)
                return modus;
    if (in.isEmpty())
        return std::nullopt;
    return in.first();
}
