#pragma once

#include <QPoint>

class QScreen;

// Points in the window system's pixels (a window's place, a panel's click) and Qt's
// screens, which keep their origin there but scale their size.
namespace Bildschirme {
// The screen showing that pixel; none when it is off every screen.
QScreen* bei(QPoint pixel);
// The same point in Qt's device-independent coordinates.
QPoint logisch(QPoint pixel);
} // namespace Bildschirme
