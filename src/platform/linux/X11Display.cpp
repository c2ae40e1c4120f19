/*
 * Answers two questions about the X server, each over a brief connection of its own that is closed
 * before returning.
 */
#include "X11Display.h"

#include <X11/Xlib.h>

bool X11Display::erreichbar(QString& grund)
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        grund = QStringLiteral("Die Umgebungsvariable DISPLAY ist nicht gesetzt.");
        return false;
    }
    Display* anzeige = XOpenDisplay(name.constData());
    if (!anzeige) {
        grund = QStringLiteral("Der X-Server an %1 antwortet nicht.").arg(QString::fromLocal8Bit(name));
        return false;
    }
    XCloseDisplay(anzeige);
    return true;
}

bool X11Display::compositorLaeuft()
{
    Display* anzeige = XOpenDisplay(nullptr);
    if (!anzeige)
        return false;
    // A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for screen 0;
    // no owner means none runs.
    const QByteArray auswahl = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(anzeige));
    const bool laeuft = XGetSelectionOwner(anzeige, XInternAtom(anzeige, auswahl.constData(), False)) != None;
    XCloseDisplay(anzeige);
    return laeuft;
}
