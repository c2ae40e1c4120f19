/*
 * Gives meeting files, late summaries and kept recordings a name and a place on disk. The writers
 * share one path: a name built from the meeting's start goes through freierPlatz, which steps a
 * counter until nothing in the folder bears it, and then the file is written or moved there. Only
 * ersetzen writes to a path as given. speichern and aufnahmeSichern prepare the target folder
 * first, while daneben relies on the folder of the existing file. No state is held between calls.
 */
#include "BesprechungsDateien.h"

#include "BesprechungsText.h"
#include "platform/Dateien.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString dateiName(const QDateTime& beginn)
{
    return BesprechungsText::formatiert(beginn, QStringLiteral("yyyy-MM-dd HH-mm")) + QStringLiteral(" Besprechung.md");
}

// A listing that fails counts as empty; names that exist all the same are added as found.
QString freierPlatz(const QDir& ordner, const QString& name)
{
    // Hidden and System entries count as taken too; System also lists broken links, which
    // QFileInfo::exists below reports as absent.
    const QStringList liste = ordner.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QSet<QString> vorhanden(liste.cbegin(), liste.cend());
    QString frei = BesprechungsText::freierName(name, vorhanden);
    // Each round adds the name just found, so the counter moves on and the loop ends. With an
    // empty listing but "A.md" and "A (2).md" on disk, it tries both and returns "A (3).md".
    while (QFileInfo::exists(ordner.filePath(frei))) {
        vorhanden.insert(frei);
        frei = BesprechungsText::freierName(name, vorhanden);
    }
    return frei;
}

} // namespace

QString BesprechungsDateien::ordner()
{
    QString dokumente = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dokumente.isEmpty())
        dokumente = QDir::homePath();
    return QDir(dokumente).filePath(QStringLiteral("Velodikt/Besprechungen"));
}

QStringList BesprechungsDateien::aufnahmeOrdner()
{
    QStringList liste {ordner()};
    const QString daten = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data location the meeting folder stays the only candidate.
    if (!daten.isEmpty())
        liste << QDir(daten).filePath(QStringLiteral("velodikt/Besprechungen-Aufnahmen"));
    return liste;
}

std::expected<QString, Fehler> BesprechungsDateien::speichern(
    const QString& text, const QDateTime& beginn, const QString& ziel)
{
    const QDir ordner(ziel);
    // What was said in a meeting is the user's alone.
    if (!Dateien::privaterOrdner(ziel))
        return std::unexpected(Fehler(QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.").arg(ziel)));
    const QString pfad = ordner.filePath(freierPlatz(ordner, dateiName(beginn)));
    // privatSchreiben answers with the error text, so an empty string means the file was written.
    if (const QString fehler = Dateien::privatSchreiben(pfad, text.toUtf8()); !fehler.isEmpty())
        return std::unexpected(Fehler(QStringLiteral("%1 konnte nicht geschrieben werden: %2").arg(pfad, fehler)));
    return pfad;
}

std::optional<QString> BesprechungsDateien::lesen(const QString& pfad)
{
    constexpr qint64 hoechstens = 64 * 1024 * 1024;
    // A link the user made to the file is followed; a FIFO or folder is no meeting file.
    const QFileInfo info(pfad);
    if (!info.isFile() || info.size() > hoechstens)
        return std::nullopt;
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The read is capped as well, since the file may have grown after its size was checked.
    return QString::fromUtf8(datei.read(hoechstens));
}

std::expected<QString, Fehler> BesprechungsDateien::daneben(const QString& pfad, const QString& text)
{
    const QFileInfo info(pfad);
    const QDir ordner = info.dir();
    // Only the last extension is dropped, so a counter stays: "… Besprechung (2).md" gives "…
    // Besprechung (2) – Zusammenfassung.md".
    const QString name = info.completeBaseName() + QStringLiteral(" – Zusammenfassung.md");
    const QString ziel = ordner.filePath(freierPlatz(ordner, name));
    if (const QString fehler = Dateien::privatSchreiben(ziel, text.toUtf8()); !fehler.isEmpty())
        return std::unexpected(Fehler(QStringLiteral("%1 konnte nicht geschrieben werden: %2").arg(ziel, fehler)));
    return ziel;
}

bool BesprechungsDateien::ersetzen(const QString& pfad, const QString& text)
{
    return Dateien::privatSchreiben(pfad, text.toUtf8()).isEmpty();
}

QString BesprechungsDateien::aufnahmeSichern(
    const QString& aufnahme, const QDateTime& beginn, const QStringList& ordner)
{
    const QString name = dateiName(beginn).replace(QStringLiteral(".md"), QStringLiteral(" (Aufnahme).wav"));
    // A folder that can't be prepared or refuses the move only passes the turn to the next one.
    // QFile::rename doesn't overwrite, so a file that appears at the target meanwhile makes it
    // fail.
    for (const QString& kandidat : ordner) {
        if (!Dateien::privaterOrdner(kandidat))
            continue;
        const QDir dir(kandidat);
        const QString ziel = dir.filePath(freierPlatz(dir, name));
        if (QFileInfo::exists(ziel))
            continue;
        // Across file systems QFile copies and removes the original only once the copy is whole.
        if (QFile::rename(aufnahme, ziel))
            return ziel;
    }
    // Also reached with an empty `ordner`; a result equal to `aufnahme` tells the caller that
    // nothing was moved.
    return aufnahme;
}
