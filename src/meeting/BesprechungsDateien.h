#pragma once

#include "platform/Fehler.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

// Where meeting files and their recordings are kept.
namespace BesprechungsDateien {

// The documents folder (e.g. ~/Dokumente) + "Velodikt/Besprechungen".
QString ordner();
// Where a recording that must be kept may go, in order: the meeting files' folder, then
// $XDG_DATA_HOME/velodikt/Besprechungen-Aufnahmen.
QStringList aufnahmeOrdner();

// Writes the meeting file ("yyyy-MM-dd HH-mm Besprechung.md", with a counter when taken)
// atomically as UTF-8; never over an existing file. Where it is, or why not.
std::expected<QString, Fehler> speichern(const QString& text, const QDateTime& beginn, const QString& ziel = ordner());

// The meeting file's text, when it is a readable regular file of sensible size (64 MiB).
std::optional<QString> lesen(const QString& pfad);

// Writes `text` into a new file beside the meeting file ("… Besprechung – Zusammenfassung.md",
// with a counter when taken). Where it is, or why not.
std::expected<QString, Fehler> daneben(const QString& pfad, const QString& text);

// Replaces the file's content atomically with `text` as UTF-8: either the old or the new
// text stays, never half of one.
bool ersetzen(const QString& pfad, const QString& text);

// Moves the recording beside the meeting file ("… Besprechung (Aufnahme).wav"), into the
// first of `ordner` that takes it; across file systems by copying, never losing it. Where
// the recording is now (where it was, when no folder took it).
QString aufnahmeSichern(const QString& aufnahme, const QDateTime& beginn, const QStringList& ordner);

} // namespace BesprechungsDateien
