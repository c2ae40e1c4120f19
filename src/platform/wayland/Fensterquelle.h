#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>
#include <sys/types.h>

// A top-level window as a Wayland compositor tells of it.
struct WaylandFenster {
    pid_t pid = 0;
    QString appId; // the xdg-shell application id; for X11 windows their class
    QString instanz; // X11 windows only
    QRect rahmen; // in the compositor's pixels

    bool operator==(const WaylandFenster&) const = default;
};

// Which window has the focus and which windows there are, followed as the compositor
// reports them: asking never waits on anyone.
class Fensterquelle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<WaylandFenster> vorne() const = 0;
    virtual QList<WaylandFenster> alle() const = 0;

Q_SIGNALS:
    void vorneGeaendert();
};
