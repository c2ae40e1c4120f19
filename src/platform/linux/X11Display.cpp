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
