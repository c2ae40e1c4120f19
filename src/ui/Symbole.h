#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Our own small set of symbol images, looked up by the names the features use
// ("mic.fill", "waveform", …) and drawn in one colour.
namespace Symbole {
// Whether an image of that name exists; unknown names are drawn as "info.circle".
bool vorhanden(const QString& name);
// `groesse` in device-independent pixels, sharp on high-density screens.
QPixmap bild(const QString& name, const QColor& farbe, int groesse, qreal pixelVerhaeltnis = 1);
QIcon icon(const QString& name, const QColor& farbe);
} // namespace Symbole
