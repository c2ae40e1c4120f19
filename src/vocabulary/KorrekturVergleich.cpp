/*
 * Finds corrected words by comparing a field's text before and after the user's edits. The
 * comparison first locates the inserted text, then narrows the difference to one changed span by
 * stripping the common start and end. That span is widened to whole words, and the old and new
 * words are paired by position. Each pair must pass the candidate test, which weighs spelling and
 * edit distance, before the new word is proposed. Positions count user-perceived characters, not
 * UTF-16 units, so an accented letter or emoji is never cut in half.
 */
#include "KorrekturVergleich.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace {

using Zeichen = std::vector<QStringView>;

// The user-perceived characters of `text`, as views into it.
Zeichen zeichen(const QString& text)
{
    // The views point into the caller's string, which must outlive the returned list; a temporary
    // is fine only within the same expression.
    Zeichen liste;
    liste.reserve(size_t(text.size()));
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, text);
    qsizetype anfang = 0;
    for (qsizetype ende; (ende = grenzen.toNextBoundary()) != -1; anfang = ende)
        if (ende > anfang)
            liste.push_back(QStringView(text).sliced(anfang, ende - anfang));
    return liste;
}

// Needs a non-empty view, which zeichen guarantees. Combining marks after the first code point
// don't influence the classification.
char32_t ersterCodepunkt(QStringView z)
{
    return z.size() > 1 && z[0].isHighSurrogate() && z[1].isLowSurrogate() ? QChar::surrogateToUcs4(z[0], z[1])
                                                                           : z[0].unicode();
}

bool istWortzeichen(QStringView z)
{
    const char32_t c = ersterCodepunkt(z);
    return c == U'-' || QChar::isLetterOrNumber(c);
}

QStringList woerterVon(const Zeichen& z, size_t von, size_t bis)
{
    QStringList liste;
    QString wort;
    for (size_t i = von; i < bis; ++i) {
        if (istWortzeichen(z[i])) {
            wort += z[i];
        } else if (!wort.isEmpty()) {
            liste << wort;
            wort.clear();
        }
    }
    if (!wort.isEmpty())
        liste << wort;
    return liste;
}

// Levenshtein distance with a single row: before row i is computed, zeile[j] still holds the
// distance between the first i-1 characters of a and the first j of b.
int abstandVon(const Zeichen& a, const Zeichen& b)
{
    std::vector<int> zeile(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        zeile[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = zeile[0];
        zeile[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int oben = zeile[j];
            zeile[j] = std::min({oben + 1, zeile[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Saves the old value before the next column needs it as its upper-left neighbour.
            diagonal = oben;
        }
    }
    return zeile[b.size()];
}

QSet<QString> eintraege(const QString& wortliste)
{
    QSet<QString> menge;
    for (const QString& eintrag : wortliste.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString e = eintrag.trimmed().toLower(); !e.isEmpty())
            menge.insert(e);
    return menge;
}

} // namespace

QStringList KorrekturVergleich::woerter(const QString& text)
{
    const Zeichen z = zeichen(text);
    return woerterVon(z, 0, z.size());
}

int KorrekturVergleich::abstand(const QString& a, const QString& b)
{
    return abstandVon(zeichen(a), zeichen(b));
}

bool KorrekturVergleich::istKandidat(const QString& alt, const QString& neu)
{
    const Zeichen n = zeichen(neu);
    if (n.size() < size_t(kuerzesterVorschlag))
        return false;
    bool buchstabe = false;
    bool ziffer = false;
    for (QStringView z : n) {
        buchstabe = buchstabe || QChar::isLetter(ersterCodepunkt(z));
        ziffer = ziffer || QChar::isDigit(ersterCodepunkt(z));
    }
    if (!buchstabe)
        return false;
    const char32_t erster = ersterCodepunkt(n.front());
    // Plain lower-case words are dropped; a digit anywhere lets a word like "h264" through.
    if (!(QChar::isLetter(erster) && QChar::isUpper(erster)) && !ziffer)
        return false;
    const Zeichen a = zeichen(alt);
    const int d = abstand(alt.toLower(), neu.toLower());
    // The limit is a third of the longer word, at least 1. "Kubernetis" to "Kubernetes" has
    // distance 1 with limit 3 and passes; "Haus" to "Baum" has distance 2 with limit 1 and fails.
    if (d >= 1)
        return d <= std::max<int>(1, int(std::max(a.size(), n.size()) / 3));
    // Only the case differs: a capital at a sentence start is no news, one inside the word is.
    return !std::equal(a.begin() + std::min<size_t>(1, a.size()), a.end(), n.begin() + 1, n.end());
}

QStringList KorrekturVergleich::vorschlaege(
    const QString& eingefuegt, const QString& vorher, const QString& nachher, const QString& wortliste)
{
    const QString e = eingefuegt.trimmed();
    if (e.isEmpty() || vorher == nachher)
        return {};
    // If the same text occurs more than once, the last occurrence is taken as the inserted one.
    const qsizetype stelle = vorher.lastIndexOf(e);
    if (stelle < 0)
        return {};
    const size_t s0 = zeichen(vorher.left(stelle)).size();
    const size_t s1 = s0 + zeichen(e).size();

    const Zeichen a = zeichen(vorher);
    const Zeichen b = zeichen(nachher);
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p])
        ++p;
    // The suffix stops where the prefix ended, so repeated characters aren't counted twice: "aa"
    // to "aaa" gives p = 2 and q = 0.
    size_t q = 0;
    while (q < a.size() - p && q < b.size() - p && a[a.size() - 1 - q] == b[b.size() - 1 - q])
        ++q;
    // Widens to whole words. "Herr Meier kommt" to "Herr Maier kommt" first gives p = 6 and ea =
    // 7, then p = 5 and ea = 10. Both texts agree outside the span, so checking a alone is enough
    // and eb moves along with ea.
    while (p > 0 && istWortzeichen(a[p - 1]))
        --p;
    size_t ea = a.size() - q;
    size_t eb = b.size() - q;
    while (ea < a.size() && istWortzeichen(a[ea])) {
        ++ea;
        ++eb;
    }
    // An edit reaching outside the inserted text isn't a correction of the dictation.
    if (p < s0 || ea > s1)
        return {};

    // Pairing by position only works with equal word counts, so splitting or joining words yields
    // nothing.
    const QStringList wa = woerterVon(a, p, ea);
    const QStringList wb = woerterVon(b, p, eb);
    if (wa.isEmpty() || wa.size() != wb.size() || wa.size() > meisteGeaenderteWoerter)
        return {};
    const QSet<QString> liste = eintraege(wortliste);
    QStringList ergebnis;
    for (qsizetype i = 0; i < wa.size(); ++i) {
        const QString& alt = wa[i];
        const QString& neu = wb[i];
        // The span also covers unchanged words between two corrections; those are skipped here.
        if (alt == neu || !istKandidat(alt, neu) || liste.contains(neu.toLower()))
            continue;
        if (std::any_of(
                ergebnis.cbegin(), ergebnis.cend(), [&](const QString& r) { return r.toLower() == neu.toLower(); }))
            continue;
        ergebnis << neu;
        if (ergebnis.size() == meisteVorschlaege)
            break;
    }
    return ergebnis;
}
