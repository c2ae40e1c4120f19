#pragma once

#include <X11/Xlib.h>
#include <optional>
#include <sys/types.h>

// What the X server tells of its windows and keys.
namespace X11Fenster {

// An X property of a window, freed when done.
struct Eigenschaft {
    unsigned char* daten = nullptr;
    unsigned long anzahl = 0;
    ~Eigenschaft()
    {
        if (daten)
            XFree(daten);
    }
};

// The property `name` of type `typ`; false when the window has none.
bool lesen(Display* d, Window w, const char* name, Atom typ, Eigenschaft& e);
// The process the window says it belongs to (_NET_WM_PID).
std::optional<pid_t> prozess(Display* d, Window w);
// The top-level window with a process id at or above `w`.
Window oberstesFenster(Display* d, Window w);
// The key with that XKB name ("AB04": where V is on a US keyboard), or 0.
KeyCode tasteAn(Display* d, const char* name);

} // namespace X11Fenster
