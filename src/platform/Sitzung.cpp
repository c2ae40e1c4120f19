/*
 * Classifies the session from environment variables alone, read afresh on each call; art() builds
 * on wayland().
 */
#include "Sitzung.h"

namespace Sitzung {

bool wayland()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    // With WAYLAND_DISPLAY set, type "tty" and DISPLAY ":0" give false; without DISPLAY the same
    // session counts as Wayland.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland")
        || qEnvironmentVariableIsEmpty("DISPLAY");
}

Art art()
{
    if (!wayland())
        return Art::x11;
    // SWAYSOCK wins over the desktop name.
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return Art::sway;
    // Upper case and contains() let "ubuntu:GNOME" match too.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktop.contains(QStringLiteral("KDE")))
        return Art::kde;
    if (desktop.contains(QStringLiteral("GNOME")))
        return Art::gnome;
    return Art::wayland;
}

QString name(Art art)
{
    switch (art) {
    case Art::x11:
        return QStringLiteral("X11");
    case Art::sway:
        return QStringLiteral("sway");
    case Art::kde:
        return QStringLiteral("KDE Plasma");
    case Art::gnome:
        return QStringLiteral("GNOME");
    case Art::wayland:
        break;
    }
    return QStringLiteral("Wayland");
}

} // namespace Sitzung
