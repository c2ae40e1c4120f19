#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace Text {
// User-perceived characters (grapheme clusters): a flag or e + combining accent is one.
qsizetype zeichenAnzahl(const QString& text);
// The first `anzahl` user-perceived characters (all of the text when it has fewer).
QString ersteZeichen(const QString& text, qsizetype anzahl);

// A UUID only in its 36-character hyphenated form, in either case.
std::optional<QUuid> uuid(QStringView text);
// The canonical upper-case 36-character form.
QString uuidText(const QUuid& uuid);
} // namespace Text
