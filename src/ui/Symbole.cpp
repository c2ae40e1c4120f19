#include "Symbole.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// The images live in a static library: the linker keeps them only if they are asked for.
static void symboleLaden()
{
    [[maybe_unused]] static const bool geladen = [] {
        Q_INIT_RESOURCE(symbole);
        return true;
    }();
}

namespace {

QString pfad(const QString& name)
{
    symboleLaden();
    return QStringLiteral(":/symbole/%1.svg").arg(name);
}

} // namespace

bool Symbole::vorhanden(const QString& name)
{
    return QFile::exists(pfad(name));
}

QPixmap Symbole::bild(const QString& name, const QColor& farbe, int groesse, qreal pixelVerhaeltnis)
{
    QFile datei(pfad(vorhanden(name) ? name : QStringLiteral("info.circle")));
    if (!datei.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = datei.readAll();
    svg.replace("currentColor", farbe.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    const int seite = qMax(1, qRound(groesse * pixelVerhaeltnis));
    QPixmap pixmap(seite, seite);
    pixmap.fill(Qt::transparent);
    {
        QPainter maler(&pixmap);
        maler.setOpacity(farbe.alphaF());
        renderer.render(&maler);
    }
    pixmap.setDevicePixelRatio(pixelVerhaeltnis);
    return pixmap;
}

QIcon Symbole::icon(const QString& name, const QColor& farbe)
{
    QIcon icon;
    for (const int groesse : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(bild(name, farbe, groesse));
    return icon;
}
