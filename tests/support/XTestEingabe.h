#pragma once

// Keys and clicks sent to the X server the way a user's keyboard and mouse send them.
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstring>

namespace XTestEingabe {

// Right-hand modifiers must be sent by their own key: xdotool would press the left one too.
inline void taste(KeySym sym, bool unten)
{
    Display* d = XOpenDisplay(nullptr);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), unten, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

// The physical key with that XKB name ("RALT", "AD01" for the Q position …), whatever the
// layout puts on it: on a German layout the keysym of AltGr also sits on a second key.
inline int keycode(Display* d, const char* xkbName)
{
    int gefunden = 0;
    XkbDescPtr xkb = XkbGetMap(d, 0, XkbUseCoreKbd);
    if (xkb && XkbGetNames(d, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys)
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && !gefunden; ++kc)
            if (strncmp(xkb->names->keys[kc].name, xkbName, XkbKeyNameLength) == 0)
                gefunden = kc;
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    return gefunden;
}

inline void tasteNachName(const char* xkbName, bool unten)
{
    Display* d = XOpenDisplay(nullptr);
    XTestFakeKeyEvent(d, keycode(d, xkbName), unten, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

inline void zeigerNach(QPoint global)
{
    Display* d = XOpenDisplay(nullptr);
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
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

// The innermost shown window at that point of the screen, as a click there would reach it.
inline Window fensterBei(QPoint global)
{
    Display* d = XOpenDisplay(nullptr);
    const Window wurzel = DefaultRootWindow(d);
    Window w = wurzel;
    for (;;) {
        Window kind = None;
        int x = 0;
        int y = 0;
        if (!XTranslateCoordinates(d, wurzel, w, global.x(), global.y(), &x, &y, &kind) || kind == None)
            break;
        w = kind;
    }
    XCloseDisplay(d);
    return w;
}

// A keyboard layout for the whole X server while it lives; the US layout afterwards.
class Belegung {
public:
    explicit Belegung(const QString& layout) { m_ok = setzen(layout); }
    ~Belegung() { setzen(QStringLiteral("us")); }
    Belegung(const Belegung&) = delete;
    Belegung& operator=(const Belegung&) = delete;
    bool ok() const { return m_ok; }

private:
    static bool setzen(const QString& layout)
    {
        QProcess p;
        p.start(QStringLiteral("setxkbmap"), {layout});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    bool m_ok = false;
};

} // namespace XTestEingabe
