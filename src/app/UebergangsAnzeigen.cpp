#include "UebergangsAnzeigen.h"

#include "platform/Log.h"

void HinweisImLog::hinweis(const OverlayHinweis& hinweis, std::chrono::milliseconds, std::function<void()>)
{
    qCInfo(lcApp).noquote() << QStringLiteral("Hinweis: %1").arg(hinweis.text);
}
