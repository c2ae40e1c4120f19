/*
 * Finds a symbol by name and renders it in a given colour, first from the desktop's icon theme,
 * then from the built-in SVG images. Both ways paint in device pixels and set the pixel ratio at
 * the end.
 */
#include "Symbole.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// The images live in a static library: the linker keeps them only if they are asked for.
static void symboleLaden()
{
    [[maybe_unused]] static const bool geladen = [] {
        // The macro declares a global function, so it has to be used outside any namespace.
        Q_INIT_RESOURCE(symbole);
        return true;
    }();
}

namespace {

QString pfad(const QString& name)
{
    // Each built-in path is made here, so the images are registered before the first lookup.
    symboleLaden();
    return QStringLiteral(":/symbole/%1.svg").arg(name);
}

} // namespace

bool Symbole::vorhanden(const QString& name)
{
    return QIcon::hasThemeIcon(name + QStringLiteral("-symbolic")) || QFile::exists(pfad(name));
}

QPixmap Symbole::bild(const QString& name, const QColor& farbe, int groesse, qreal pixelVerhaeltnis)
{
    // 14 points at a ratio of 1.5 give 21 pixels; at least 1, since a pixmap of size 0 would be
    // null.
    const int seite = qMax(1, qRound(groesse * pixelVerhaeltnis));
    // A symbolic theme image is one shape in one colour: ours replaces it.
    if (const QString symbolisch = name + QStringLiteral("-symbolic"); QIcon::hasThemeIcon(symbolisch)) {
        const QPixmap thema = QIcon::fromTheme(symbolisch).pixmap(QSize(seite, seite));
        if (!thema.isNull()) {
            QPixmap pixmap(seite, seite);
            pixmap.fill(Qt::transparent);
            {
                QPainter maler(&pixmap);
                maler.drawPixmap(pixmap.rect(), thema);
                // SourceIn keeps the alpha of what is already drawn and takes the colour from the
                // fill.
                maler.setCompositionMode(QPainter::CompositionMode_SourceIn);
                maler.fillRect(pixmap.rect(), farbe);
            }
            pixmap.setDevicePixelRatio(pixelVerhaeltnis);
            return pixmap;
        }
    }
    // An unknown name gets the information symbol; the result is a null pixmap if the file cannot
    // be opened.
    QFile datei(pfad(QFile::exists(pfad(name)) ? name : QStringLiteral("dialog-information")));
    if (!datei.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = datei.readAll();
    svg.replace("currentColor", farbe.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(seite, seite);
    pixmap.fill(Qt::transparent);
    {
        QPainter maler(&pixmap);
        // HexRgb drops the alpha, so the painter's opacity brings it back.
        maler.setOpacity(farbe.alphaF());
        renderer.render(&maler);
    }
    // Set after painting, because the ratio would otherwise scale the painter's coordinates.
    pixmap.setDevicePixelRatio(pixelVerhaeltnis);
    return pixmap;
}

QIcon Symbole::icon(const QString& name, const QColor& farbe)
{
    QIcon icon;
    // Each size is rendered by itself, which keeps small icons from being scaled down from a large
    // one.
    for (const int groesse : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(bild(name, farbe, groesse));
    return icon;
}
