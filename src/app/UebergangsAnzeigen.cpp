#include "UebergangsAnzeigen.h"

#include "platform/Log.h"

using namespace std::chrono_literals;

void HinweisWeiterleitung::hinweis(
    const OverlayHinweis& hinweis, std::chrono::milliseconds dauer, std::function<void()> beiAktion)
{
    if (m_ziel)
        m_ziel->hinweis(hinweis, dauer, std::move(beiAktion));
    else
        qCInfo(lcApp).noquote() << QStringLiteral("Hinweis: %1").arg(hinweis.text);
}

void SelektionsAktionenFolgen::vorlesenUmschalten()
{
    qCInfo(lcApp) << "Vorlesen ist noch nicht eingebaut";
    m_hinweise.hinweis(
        {QStringLiteral("Vorlesen kommt mit einer späteren Version"), QStringLiteral("info.circle"), std::nullopt}, 3s);
}

void SelektionsAktionenFolgen::auswahlUmschreiben()
{
    qCInfo(lcApp) << "Markierung umschreiben ist noch nicht eingebaut";
    m_hinweise.hinweis({QStringLiteral("Markierung umschreiben kommt mit einer späteren Version"),
                           QStringLiteral("info.circle"), std::nullopt},
        3s);
}
