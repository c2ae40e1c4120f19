/*
 * Passes a hint to the target once one is set; before that just its text is logged, and duration
 * and action are dropped.
 */
#include "UebergangsAnzeigen.h"

#include "platform/Log.h"

void HinweisWeiterleitung::hinweis(
    const OverlayHinweis& hinweis, std::chrono::milliseconds dauer, std::function<void()> beiAktion)
{
    if (m_ziel)
        m_ziel->hinweis(hinweis, dauer, std::move(beiAktion));
    else
        qCInfo(lcApp).noquote() << QStringLiteral("Hinweis: %1").arg(hinweis.text);
}
