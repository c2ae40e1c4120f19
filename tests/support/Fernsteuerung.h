#pragma once

// GNOME's question whether a program may control the keyboard (the remote desktop portal),
// answered as a user does on the accessibility bus: "Allow remote interaction" ticked, then
// "Share".
#include "AtspiBaum.h"

#include <QTest>

inline bool fernsteuerungErlauben(AtspiBaum& baum)
{
    const auto portal = baum.anwendung(QStringLiteral("xdg-desktop-portal-gnome"));
    if (!portal)
        return false;
    std::optional<AtspiBaum::Knoten> erlauben;
    std::optional<AtspiBaum::Knoten> teilen;
    for (const AtspiBaum::Knoten& k : baum.alle(*portal)) {
        const uint rolle = baum.rollenNummer(k);
        if (rolle == AtspiBaum::ankreuzfeld && baum.name(k) == QStringLiteral("Allow remote interaction"))
            erlauben = k;
        else if (rolle == AtspiBaum::knopf && baum.name(k).endsWith(QStringLiteral("Share")))
            teilen = k;
    }
    if (!erlauben || !teilen)
        return false;
    if (!baum.hat(*erlauben, AtspiBaum::checked) && !baum.druecken(*erlauben))
        return false;
    // "Share" is enabled once the box is ticked.
    return QTest::qWaitFor([&] { return baum.hat(*teilen, AtspiBaum::sensitive); }, 5000) && baum.druecken(*teilen);
}
