#pragma once

#include <QString>

namespace X11Display {
// Whether an X server answers at $DISPLAY; otherwise `grund` says why, in German.
bool erreichbar(QString& grund);
} // namespace X11Display
