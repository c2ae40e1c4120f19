/*
 * Builds the small widgets the overview is assembled from: labels, dividers, warning lines,
 * sections and shortcut rows. The helpers return widgets without a parent; putting them into a
 * layout that belongs to a widget hands over their ownership. A section carries its own divider,
 * so hiding the section removes both, and its content goes into the layout that innen returns.
 */
#include "UebersichtTeile.h"

#include "Beschriftungen.h"
#include "Symbole.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace UebersichtTeile {

QFont groesse(QFont f, int pixel, QFont::Weight gewicht)
{
    f.setPixelSize(pixel);
    f.setWeight(gewicht);
    return f;
}

QLabel* text(const QString& inhalt, const QFont& schrift, std::optional<QColor> farbe)
{
    auto* label = new QLabel(inhalt);
    // Plain text keeps dictated content literal: a result containing "<b>" shows those characters
    // instead of turning bold.
    label->setTextFormat(Qt::PlainText);
    label->setFont(schrift);
    label->setWordWrap(true);
    if (farbe) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, *farbe);
        label->setPalette(p);
    }
    return label;
}

QFrame* trenner()
{
    auto* linie = new QFrame;
    linie->setFrameShape(QFrame::HLine);
    linie->setFrameShadow(QFrame::Plain);
    QPalette p = linie->palette();
    QColor c = p.color(QPalette::WindowText);
    // The divider keeps the theme's text colour at 15 % opacity, so it stays faint on light and
    // dark backgrounds alike.
    c.setAlphaF(0.15f);
    p.setColor(QPalette::WindowText, c);
    linie->setPalette(p);
    return linie;
}

QWidget* warnung(const QString& inhalt, const QFont& schrift, QLabel** textFeld)
{
    auto* zeile = new QWidget;
    auto* layout = new QHBoxLayout(zeile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* symbol = new QLabel;
    symbol->setPixmap(Symbole::bild(QStringLiteral("dialog-warning"), Beschriftungen::warnfarbe, 14));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    QLabel* label = text(inhalt, schrift, Beschriftungen::warnfarbe);
    layout->addWidget(label, 1);
    // The label belongs to the returned row, so the pointer handed out is valid only as long as
    // that row.
    if (textFeld)
        *textFeld = label;
    return zeile;
}

QWidget* abschnitt(QVBoxLayout* spalte)
{
    auto* bereich = new QWidget;
    auto* innen = new QVBoxLayout(bereich);
    innen->setContentsMargins(0, 0, 0, 0);
    innen->setSpacing(12);
    innen->addWidget(trenner());
    spalte->addWidget(bereich);
    return bereich;
}

// The cast is unchecked: pass only a widget made by abschnitt, whose layout is a QVBoxLayout.
QVBoxLayout* innen(QWidget* bereich)
{
    return static_cast<QVBoxLayout*>(bereich->layout());
}

} // namespace UebersichtTeile

namespace {

QString unterzeile(Mode mode)
{
    switch (mode) {
    case Mode::normal:
        return QStringLiteral("Sofort transkribieren (1:1)");
    case Mode::plus:
        return QStringLiteral("Whisper + Claude-Rewrite (geschriebener Stil)");
    case Mode::aufmass:
        return QStringLiteral("Diktierte Maße & Räume → saubere Aufmaß-Notiz");
    case Mode::emoji:
        return QStringLiteral("Für Social Media – mit Emojis");
    case Mode::polnisch:
        return QStringLiteral("Deutsch sprechen → sauberer polnischer Text");
    case Mode::eigen:
        return QStringLiteral("Diktat → Text nach deiner eigenen Anweisung");
    }
    // Reached only for a value outside the cases above; the row then has an empty sub-line.
    return {};
}

} // namespace

using namespace UebersichtTeile;

KuerzelZeile::KuerzelZeile(const QString& titel, const QString& unterzeile, const QString& combo, QWidget* parent)
    : QWidget(parent)
{
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(0, 0, 0, 0);
    auto* links = new QVBoxLayout;
    links->setSpacing(1);
    links->addWidget(text(titel, groesse(font(), 13, QFont::Bold)));
    links->addWidget(text(unterzeile, groesse(font(), 10), Beschriftungen::nebenfarbe(this)));
    zeile->addLayout(links, 1);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    auto* kombination = text(combo, mono);
    // The combination stays on one line, and the stretch of 1 on the left column makes the titles
    // wrap instead.
    kombination->setWordWrap(false);
    kombination->setContentsMargins(6, 2, 6, 2);
    kombination->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.2); border-radius: 4px;"));
    zeile->addWidget(kombination, 0, Qt::AlignVCenter);
}

KuerzelZeile* KuerzelZeile::shortcutRow(Mode mode, const QString& combo)
{
    return new KuerzelZeile(displayName(mode), unterzeile(mode), combo);
}
