#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Labels the settings pages share.
namespace Beschriftungen {

// The orange of warnings, the green of what is in place.
inline const QColor warnfarbe(255, 149, 0);
inline const QColor okfarbe(52, 199, 89);

// The placeholder colour of `fuer`: secondary text.
QColor nebenfarbe(const QWidget* fuer);

// A secondary text in the placeholder colour of `fuer`; at most `zeilen` lines high when given.
QLabel* nebentext(const QString& text, const QWidget* fuer, int zeilen = 0);
// A secondary text a little smaller than the page's, wrapping.
QLabel* kleintext(const QString& text, const QWidget* fuer);
// A wrapping warning in orange.
QLabel* warnzeile(const QString& text);

} // namespace Beschriftungen
