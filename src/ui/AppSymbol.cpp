/*
 * Looks up an application's entry and shows its icon in a fixed 20 × 20 label, with a neutral
 * picture in the placeholder colour standing in.
 */
#include "AppSymbol.h"

#include "Symbole.h"
#include "platform/Desktop.h"

#include <QFileInfo>

AppSymbol::AppSymbol(const Desktop& desktop, const QString& appId, QWidget* parent)
    : QLabel(parent)
{
    setFixedSize(20, 20);
    QPixmap bild;
    if (const auto eintrag = desktop.anwendung(appId))
        bild = icon(*eintrag).pixmap(20, 20);
    // No entry, an empty symbol and an icon without a picture all end here as a null pixmap.
    m_gefunden = !bild.isNull();
    if (!m_gefunden)
        bild = Symbole::bild(QStringLiteral("application-x-executable"), palette().color(QPalette::PlaceholderText), 20,
            devicePixelRatioF());
    setPixmap(bild);
}

QIcon AppSymbol::icon(const AnwendungsEintrag& eintrag)
{
    if (eintrag.symbol.isEmpty())
        return {};
    if (QFileInfo(eintrag.symbol).isAbsolute())
        return QIcon(eintrag.symbol);
    return QIcon::fromTheme(eintrag.symbol);
}
