#pragma once

#include <QString>

namespace X11Display {
// Whether an X server answers at $DISPLAY; otherwise `grund` says why, in German.
bool erreichbar(QString& grund);
// Whether a compositing manager runs: only then do translucent windows show what is below.
bool compositorLaeuft();
} // namespace X11Display
