/*
 * Drawing helpers shared by the overlay's widgets: fonts, capsule outline, shadow, background
 * colour and level animation. They keep no state, and schatten hands the painter back as it was.
 */
#include "OverlayZeichnen.h"

#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>

namespace OverlayZeichnen {

QFont schrift(const QFont& basis, int pixel, QFont::Weight gewicht)
{
    QFont f = basis;
    f.setPixelSize(pixel);
    f.setWeight(gewicht);
    return f;
}

void schatten(
    QPainter& p, const QPainterPath& form, const QColor& farbe, qreal deckkraft, qreal radius, QPointF versatz)
{
    constexpr int ringe = 6;
    p.save();
    p.setPen(Qt::NoPen);
    p.translate(versatz);
    for (int i = ringe; i >= 1; --i) {
        // A stroke lies half inside the outline, so double the width grows the shape by weite.
        // Radius 6 gives growths of 6, 5 … 1 points; near the edge all six fills overlap to almost
        // deckkraft, at the rim one sixth remains.
        const qreal weite = radius * i / ringe;
        QColor c = farbe;
        c.setAlphaF(float(deckkraft / ringe));
        QPainterPathStroker stift;
        stift.setWidth(2 * weite);
        stift.setJoinStyle(Qt::RoundJoin);
        p.fillPath(stift.createStroke(form).united(form), c);
    }
    p.restore();
}

QPainterPath kapselPfad(const QRectF& r)
{
    QPainterPath pfad;
    pfad.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return pfad;
}

QColor hintergrund(const QPalette& palette)
{
    QColor c = palette.color(QPalette::Window);
    c.setAlphaF(0.94f);
    return c;
}

QVariantAnimation* pegelAnimation(QObject* parent)
{
    // Owned by the parent; start and end values are left to the user.
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(pegelAnimationMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    return animation;
}

} // namespace OverlayZeichnen
