/*
 * Builds labels that carry their text colour in their own palette, taken from a reference widget
 * for secondary text and from a constant for warnings.
 */
#include "Beschriftungen.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

QColor Beschriftungen::nebenfarbe(const QWidget* fuer)
{
    return fuer->palette().color(QPalette::PlaceholderText);
}

QLabel* Beschriftungen::nebentext(const QString& text, const QWidget* fuer, int zeilen)
{
    auto* label = new QLabel(text);
    // As plain text, markup in the string appears literally instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, nebenfarbe(fuer));
    label->setPalette(p);
    // With a line spacing of 17 and two lines the limit is 36 pixels; 0 sets no limit.
    if (zeilen > 0)
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * zeilen + 2);
    return label;
}

QLabel* Beschriftungen::kleintext(const QString& text, const QWidget* fuer)
{
    QLabel* label = nebentext(text, fuer);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    label->setFont(f);
    return label;
}

QLabel* Beschriftungen::warnzeile(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, warnfarbe);
    label->setPalette(p);
    return label;
}
