#pragma once

// Keys and clicks sent to the X server the way a user's keyboard and mouse send them.
#include <QPoint>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace XTestEingabe {

// Right-hand modifiers must be sent by their own key: xdotool would press the left one too.
inline void taste(KeySym sym, bool unten)
{
    Display* d = XOpenDisplay(nullptr);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), unten, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

inline void klicken(QPoint global)
{
    Display* d = XOpenDisplay(nullptr);
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

} // namespace XTestEingabe
