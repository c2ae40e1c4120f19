#pragma once

#include <QRegion>
#include <QString>

namespace X11Display {
// Whether an X server answers at $DISPLAY; otherwise `grund` says why, in German.
bool erreichbar(QString& grund);
// Whether a compositing manager runs: only then do translucent windows show what is below.
bool compositorLaeuft();
// Clicks on the window `fenster` of this application's X connection reach it only inside
// `flaeche` (window coordinates), with or without a compositor; elsewhere they go to the
// window below. An empty region lets every click through.
void eingabeFlaeche(quintptr fenster, const QRegion& flaeche);
} // namespace X11Display
