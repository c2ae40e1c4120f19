#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

// What became of the item at a check (at start and whenever panels come and go).
enum class TrayLage {
    angezeigt, // a panel shows it
    ohneLeiste, // no panel speaks the protocol: another kind of tray may
    ohneAnzeige, // a watcher answered but no panel shows its items
    keineAntwort, // the watcher did not answer in time
};

// The program's item in the desktop's panel. Nothing here waits on another program.
class TrayEintrag : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual TrayLage lage() const = 0;
    // The name the panels know the item by.
    virtual QString dienstName() const = 0;
    // `name` is an icon of the theme; `bilder` the same drawn, in a few sizes.
    virtual void setSymbol(const QString& name, const QList<QImage>& bilder) = 0;
    virtual void setTooltip(const QString& text) = 0;

Q_SIGNALS:
    void geprueft(TrayLage lage);
    // The user clicked the item; `pixel` is where, in the window system's pixels.
    void aktiviert(QPoint pixel);
};
