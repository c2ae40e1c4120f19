#pragma once

#include "core/Mode.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

class QFrame;
class QLabel;
class QVBoxLayout;

// The pieces the overview is built of.
namespace UebersichtTeile {

QFont groesse(QFont f, int pixel, QFont::Weight gewicht = QFont::Normal);
QLabel* text(const QString& inhalt, const QFont& schrift, std::optional<QColor> farbe = std::nullopt);
// A thin line between parts.
QFrame* trenner();
// A line in orange with the warning symbol; `textFeld` receives its label.
QWidget* warnung(const QString& inhalt, const QFont& schrift, QLabel** textFeld = nullptr);
// A section of the column: a divider above its content, shown and hidden together.
QWidget* abschnitt(QVBoxLayout* spalte);
QVBoxLayout* innen(QWidget* bereich);

} // namespace UebersichtTeile

// One shortcut with what it does: title above a sub-line, the key combination on the right.
class KuerzelZeile final : public QWidget {
    Q_OBJECT
public:
    KuerzelZeile(const QString& titel, const QString& unterzeile, const QString& combo, QWidget* parent = nullptr);
    // The row of a dictation mode, titled with the mode's name.
    static KuerzelZeile* shortcutRow(Mode mode, const QString& combo);
};
