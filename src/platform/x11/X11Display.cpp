/*
 * Asks the X server about itself and restricts where the application's windows take clicks. The
 * two queries each open a short-lived connection and close it again, so they do not depend on
 * Qt's. Setting the input area goes through Qt's connection instead, and does nothing when Qt has
 * no X11 display or the window id is 0.
 */
#include "X11Display.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <vector>
// Xlib last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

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
    // A compositor announces itself by owning a selection named after its screen: for screen 0
    // that is _NET_WM_CM_S0.
    const QByteArray auswahl = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(anzeige));
    const bool laeuft = XGetSelectionOwner(anzeige, XInternAtom(anzeige, auswahl.constData(), False)) != None;
    XCloseDisplay(anzeige);
    return laeuft;
}

void X11Display::eingabeFlaeche(quintptr fenster, const QRegion& flaeche)
{
    // Qt's own connection, so the request follows the window's creation in order.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* anzeige = x11 ? x11->display() : nullptr;
    if (!anzeige || !fenster)
        return;
    std::vector<XRectangle> rechtecke;
    rechtecke.reserve(flaeche.rectCount());
    for (const QRect& r : flaeche)
        rechtecke.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()),
            static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
    const XserverRegion region = XFixesCreateRegion(anzeige, rechtecke.data(), static_cast<int>(rechtecke.size()));
    // The server copies the region into the window's input shape, so the region can be destroyed
    // right away; the visible shape stays as it is.
    XFixesSetWindowShapeRegion(anzeige, fenster, ShapeInput, 0, 0, region);
    XFixesDestroyRegion(anzeige, region);
    XFlush(anzeige);
}
