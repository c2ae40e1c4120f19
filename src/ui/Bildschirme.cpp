/*
 * Finds the screen whose pixel area holds a point and converts the point by scaling its distance
 * from that screen's origin.
 */
#include "Bildschirme.h"

#include <QGuiApplication>
#include <QScreen>

QScreen* Bildschirme::bei(QPoint pixel)
{
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        if (QRect(g.topLeft(), g.size() * s->devicePixelRatio()).contains(pixel))
            return s;
    }
    return nullptr;
}

QPoint Bildschirme::logisch(QPoint pixel)
{
    const QScreen* s = bei(pixel);
    if (!s)
        return pixel;
    const QPoint ursprung = s->geometry().topLeft();
    // With origin x 3840 and ratio 2, pixel 4040 becomes 3840 + 200 / 2 = 3940.
    return ursprung + (pixel - ursprung) / s->devicePixelRatio();
}
