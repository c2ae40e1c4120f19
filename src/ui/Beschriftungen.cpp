#include "Beschriftungen.h"

#include <QLabel>
#include <QPalette>

QLabel* Beschriftungen::nebentext(const QString& text, const QWidget* fuer, int zeilen)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, fuer->palette().color(QPalette::PlaceholderText));
    label->setPalette(p);
    if (zeilen > 0)
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * zeilen + 2);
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
