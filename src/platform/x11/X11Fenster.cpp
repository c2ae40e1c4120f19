/*
 * Looks up window properties, owning processes and keycodes on a connection the caller passes in.
 * `prozess` reads its value through `lesen`, and `oberstesFenster` climbs the window tree by
 * asking `prozess` at every step.
 */
#include "X11Fenster.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <cstring>

namespace X11Fenster {

bool lesen(Display* d, Window w, const char* name, Atom typ, Eigenschaft& e)
{
    const Atom atom = XInternAtom(d, name, True);
    if (atom == None)
        return false;
    Atom tatsaechlich = None;
    int format = 0;
    unsigned long rest = 0;
    // A property of another type still yields Success, but without data, so the type is compared
    // below. The length of 1024 counts 32-bit units: at most 4096 bytes are read.
    if (XGetWindowProperty(d, w, atom, 0, 1024, False, typ, &tatsaechlich, &format, &e.anzahl, &rest, &e.daten)
        != Success)
        return false;
    return tatsaechlich == typ && e.daten && e.anzahl > 0;
}

std::optional<pid_t> prozess(Display* d, Window w)
{
    Eigenschaft e;
    if (!lesen(d, w, "_NET_WM_PID", XA_CARDINAL, e))
        return std::nullopt;
    // Xlib hands out 32-bit items as longs, eight bytes each on 64-bit systems, hence this cast.
    return pid_t(*reinterpret_cast<unsigned long*>(e.daten));
}

// The top-level window with a process id at or above `w`.
Window oberstesFenster(Display* d, Window w)
{
    while (w != None && !prozess(d, w)) {
        Window wurzel = None;
        Window eltern = None;
        Window* kinder = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &wurzel, &eltern, &kinder, &n))
            return None;
        if (kinder)
            XFree(kinder);
        // Directly below the root the climb ends, and this window is returned even if it names no
        // process.
        if (eltern == wurzel)
            return w;
        w = eltern;
    }
    return w;
}

// The key with that XKB name ("AB04": where V is on a US keyboard), or 0.
KeyCode tasteAn(Display* d, const char* name)
{
    KeyCode gefunden = 0;
    XkbDescPtr xkb = XkbGetMap(d, 0, XkbUseCoreKbd);
    if (xkb && XkbGetNames(d, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys)
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && !gefunden; ++kc)
            if (strncmp(xkb->names->keys[kc].name, name, XkbKeyNameLength) == 0)
                gefunden = KeyCode(kc);
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    return gefunden;
}

} // namespace X11Fenster
