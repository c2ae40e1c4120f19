#pragma once

#include <QString>

// The kind of graphical session Velodikt runs in, as its environment tells.
namespace Sitzung {

enum class Art { x11, sway, kde, gnome, wayland };

// A Wayland session: WAYLAND_DISPLAY is set and the session says it is Wayland (or there
// is no X display besides). Xwayland's DISPLAY alone does not make an X11 session.
Art art();
bool wayland();
// For messages: "sway", "KDE Plasma", "GNOME", "X11", "Wayland".
QString name(Art art);

} // namespace Sitzung
