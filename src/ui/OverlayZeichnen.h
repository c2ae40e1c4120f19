#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

class QObject;
class QPainter;
class QPainterPath;
class QPalette;
class QVariantAnimation;

// How the overlay's pieces are drawn.
namespace OverlayZeichnen {

constexpr int pegelAnimationMs = 80;
inline const QColor umriss(128, 128, 128, 46);

QFont schrift(const QFont& basis, int pixel, QFont::Weight gewicht);
// A soft shadow under a shape: rings of falling opacity out to the blur radius.
void schatten(
    QPainter& p, const QPainterPath& form, const QColor& farbe, qreal deckkraft, qreal radius, QPointF versatz);
QPainterPath kapselPfad(const QRectF& r);
// The window colour, a little translucent.
QColor hintergrund(const QPalette& palette);
// The level's easing from one value to the next.
QVariantAnimation* pegelAnimation(QObject* parent);

} // namespace OverlayZeichnen
