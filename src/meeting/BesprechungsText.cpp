/*
 * Builds the Markdown text of a meeting file and takes it apart again, using two fixed markers as
 * the only structure. datei joins title, note, summary block and transcript; the block functions
 * supply the part in between. kopf, transkript and mitZusammenfassung later split the text at the
 * first transcript heading, so that heading must not occur earlier, which eindeutig ensures for
 * summaries. The functions work on strings alone and keep no state, so a change to the layout has
 * to suit both the writing and the reading side.
 */
#include "BesprechungsText.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// A summary with a heading of its own named like the transcript's would be taken for the
// transcript when the file is read back: it becomes a subheading.
QString eindeutig(const QString& zusammenfassung)
{
    // Multiline mode lets ^ and $ match at each line, so only a line that is exactly this heading
    // changes. The extra # is enough, because the marker needs a line break directly before "## ".
    static const QRegularExpression ueberschrift(
        QStringLiteral("^## Mitschrift$"), QRegularExpression::MultilineOption);
    QString z = zusammenfassung;
    return z.replace(ueberschrift, QStringLiteral("### Mitschrift"));
}

} // namespace

QString BesprechungsText::formatiert(const QDateTime& datum, const QString& muster)
{
    // The locale is fixed, so names and titles come out the same whatever language the system
    // uses.
    return QLocale(QLocale::German, QLocale::Germany).toString(datum.toLocalTime(), muster);
}

QString BesprechungsText::freierName(const QString& name, const QSet<QString>& vorhanden)
{
    if (!vorhanden.contains(name))
        return name;
    // The extension is what follows the last dot of the last path component.
    const QString letzter = name.section(QLatin1Char('/'), -1);
    const qsizetype punkt = letzter.lastIndexOf(QLatin1Char('.'));
    // A leading or trailing dot starts no extension: ".notiz" becomes ".notiz (2)", while "a.b.md"
    // becomes "a.b (2).md".
    const bool mitEndung = punkt > 0 && punkt < letzter.size() - 1;
    const QString endung = mitEndung ? letzter.mid(punkt) : QString();
    // Cut from the whole name, not from `letzter`, so a folder part in front is kept.
    const QString stamm = name.chopped(endung.size());
    for (int k = 2;; ++k) {
        const QString kandidat = stamm + QStringLiteral(" (%1)").arg(k) + endung;
        if (!vorhanden.contains(kandidat))
            return kandidat;
    }
}

QString BesprechungsText::blockNochNicht()
{
    // The closing "_" and line break are what mitZusammenfassung looks for as the end of the note;
    // the second line break becomes the first character of the transcript marker.
    return fehltMarke
        + QStringLiteral(
            "noch nicht erstellt – in Velodikt unter Besprechungen „Zusammenfassung erstellen“ tippen_\n\n");
}

QString BesprechungsText::blockMit(const QString& zusammenfassung)
{
    return eindeutig(zusammenfassung.trimmed()) + QStringLiteral("\n\n");
}

QString BesprechungsText::blockOhne(const std::optional<QString>& fehler)
{
    const QString warum = fehler ? *fehler + QStringLiteral(" – „Zusammenfassung erstellen“ versucht es erneut")
                                 : QStringLiteral("KI nicht erreichbar");
    return fehltMarke + warum + QStringLiteral("_\n\n");
}

QString BesprechungsText::datei(
    const QDateTime& beginn, const QDateTime& ende, const QString& transkript, const QString& block)
{
    return QStringLiteral("# Besprechung ") + formatiert(beginn, QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", ")
        + formatiert(beginn, QStringLiteral("HH:mm")) + QStringLiteral("–") + formatiert(ende, QStringLiteral("HH:mm"))
        + QStringLiteral(" Uhr\n\n")
        + QStringLiteral("> Automatisch mitgeschrieben mit Velodikt, ohne Sprecher-Zuordnung. Zusammenfassung und "
                         "To-dos sind KI-erstellt – bitte prüfen.\n\n")
        + block + QStringLiteral("## Mitschrift\n\n") + transkript.trimmed() + QStringLiteral("\n");
}

std::optional<QString> BesprechungsText::mitZusammenfassung(const QString& text, const QString& zusammenfassung)
{
    const QString z = zusammenfassung.trimmed();
    if (z.isEmpty())
        return std::nullopt;
    const qsizetype marke = text.indexOf(mitschriftMarke);
    if (marke < 0)
        return std::nullopt;
    // The note is sought in the head only, so a transcript that happens to contain its wording is
    // left alone.
    QString kopf = text.left(marke);
    const qsizetype fehlt = kopf.indexOf(fehltMarke);
    if (fehlt < 0)
        return std::nullopt;
    const qsizetype ende = kopf.indexOf(QStringLiteral("_\n"), fehlt + fehltMarke.size());
    if (ende < 0)
        return std::nullopt;
    // The + 2 takes the closing "_" and its line break along. A head ending in "_Keine
    // Zusammenfassung: x_\n" then ends in the summary and "\n", and the marker's own line break
    // makes the empty line before the heading.
    kopf.replace(fehlt, ende + 2 - fehlt, eindeutig(z) + QLatin1Char('\n'));
    return kopf + text.mid(marke);
}

std::optional<QString> BesprechungsText::kopf(const QString& text)
{
    const qsizetype marke = text.indexOf(mitschriftMarke);
    if (marke < 0)
        return std::nullopt;
    return text.left(marke);
}

std::optional<QString> BesprechungsText::transkript(const QString& text)
{
    const qsizetype marke = text.indexOf(mitschriftMarke);
    if (marke < 0)
        return std::nullopt;
    const QString t = text.mid(marke + mitschriftMarke.size()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString BesprechungsText::dauer(double sekunden)
{
    // Fractions are cut off, not rounded: 247.9 gives "4:07", 3599.9 gives "59:59" and 3723 gives
    // "1:02:03". NaN and infinity count as 0.
    const qint64 s = std::isfinite(sekunden) && sekunden > 0 ? qint64(std::trunc(sekunden)) : 0;
    const auto zwei = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (s < 3600)
        return QString::number(s % 3600 / 60) + QLatin1Char(':') + zwei(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + zwei(s % 3600 / 60) + QLatin1Char(':') + zwei(s % 60);
}
