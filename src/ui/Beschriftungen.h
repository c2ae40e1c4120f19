#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Labels the settings pages share.
namespace Beschriftungen {

// The orange of warnings.
inline const QColor warnfarbe(255, 149, 0);

// A secondary text in the placeholder colour of `fuer`; at most `zeilen` lines high when given.
QLabel* nebentext(const QString& text, const QWidget* fuer, int zeilen = 0);
// A wrapping warning in orange.
QLabel* warnzeile(const QString& text);

} // namespace Beschriftungen
