#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

// The meeting file as text: its layout, the summary block in its three forms, putting a
// summary in later, free file names and the running time shown while a meeting records.
namespace BesprechungsText {

// Separates the head of the file from the transcript.
inline const QString mitschriftMarke = QStringLiteral("\n## Mitschrift\n\n");
// Begins the note that stands where the summary would be.
inline const QString fehltMarke = QStringLiteral("_Keine Zusammenfassung: ");

// The date in the local time zone with a pattern such as "yyyy-MM-dd HH-mm" (hours 00–23).
QString formatiert(const QDateTime& datum, const QString& muster);

// `name`, or with " (2)", " (3)" … before its extension: the first not in `vorhanden`.
QString freierName(const QString& name, const QSet<QString>& vorhanden);

// The summary block before a summary was asked for.
QString blockNochNicht();
// The block holding a summary (trimmed; must not be empty).
QString blockMit(const QString& zusammenfassung);
// The block when no summary came: why, or "KI nicht erreichbar" without a reason.
QString blockOhne(const std::optional<QString>& fehler);

// The whole file: title, note, `block`, the transcript trimmed.
QString datei(const QDateTime& beginn, const QDateTime& ende, const QString& transkript, const QString& block);

// The file text with `zusammenfassung` in place of the missing-summary note; nothing when
// the summary is empty or the text does not have the note (a summary is already there).
std::optional<QString> mitZusammenfassung(const QString& text, const QString& zusammenfassung);

// The part of a meeting file before its transcript; nothing without the transcript heading.
std::optional<QString> kopf(const QString& text);
// The transcript of a meeting file, trimmed; nothing without the heading or when empty.
std::optional<QString> transkript(const QString& text);
// "4:07" or "1:02:03"; negative counts as 0.
QString dauer(double sekunden);

} // namespace BesprechungsText
