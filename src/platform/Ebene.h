#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>

// A picture above all windows, anchored to the bottom edge of the output in front: never
// given the keyboard focus, and taking pointer clicks only within the region given. Painted
// by the caller into images of its size. (On Wayland: a layer of the compositor.)
//
// Contract: the signals arrive on the main thread.
class Ebene : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False where the desktop offers no such layer (GNOME).
    virtual bool verfuegbar() const = 0;

    // Shows `bild` centred at the bottom, `abstand` pixels above the edge (the desktop keeps
    // it clear of panels). A new size takes effect with the desktop's next answer.
    virtual void zeigen(const QImage& bild, int abstand) = 0;
    virtual void verbergen() = 0;
    virtual bool sichtbar() const = 0;
    // The part that takes clicks, in the image's coordinates; empty: none.
    virtual void setEingabe(const QRegion& flaeche) = 0;
    // Whether the desktop has put it on screen with its current size.
    virtual bool angezeigt() const = 0;

Q_SIGNALS:
    // A left click at that point of the image.
    void geklickt(QPoint stelle);
    void angezeigtGeworden();
};
