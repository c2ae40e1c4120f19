/*
 * Measures and cuts text by grapheme cluster instead of UTF-16 unit, and converts UUIDs from and
 * to one strict written form.
 */
#include "Text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

qsizetype Text::zeichenAnzahl(const QString& text)
{
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, text);
    qsizetype anzahl = 0;
    // The finder starts at 0, so each step passes one cluster; empty text yields -1 at once and
    // counts 0.
    while (grenzen.toNextBoundary() != -1)
        ++anzahl;
    return anzahl;
}

QString Text::ersteZeichen(const QString& text, qsizetype anzahl)
{
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, text);
    qsizetype stelle = 0;
    for (qsizetype i = 0; i < anzahl; ++i) {
        const qsizetype naechste = grenzen.toNextBoundary();
        if (naechste == -1)
            return text;
        stelle = naechste;
    }
    return text.left(stelle);
}

std::optional<QUuid> Text::uuid(QStringView text)
{
    // QUuid::fromString() would take braces too, so the shape is checked before it.
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QString Text::uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}
