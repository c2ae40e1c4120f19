#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Symbol images by their freedesktop icon names ("audio-input-microphone", "dialog-warning",
// …), drawn in one colour: the desktop theme's symbolic image where it has one, else our own.
namespace Symbole {
// Whether an image of that name exists; unknown names are drawn as "dialog-information".
bool vorhanden(const QString& name);
// `groesse` in device-independent pixels, sharp on high-density screens.
QPixmap bild(const QString& name, const QColor& farbe, int groesse, qreal pixelVerhaeltnis = 1);
QIcon icon(const QString& name, const QColor& farbe);
} // namespace Symbole
