#pragma once

#include <QString>
#include <QStringList>

// Finds the words a user corrected by hand in a text that was dictated into a field: the
// corrected spellings that look like names or special terms become proposals for the
// word list. Texts are compared as user-perceived characters; pure functions.
namespace KorrekturVergleich {

// Shorter corrected words are never proposed.
inline constexpr int kuerzesterVorschlag = 3;
// More changed words than this: a rewrite, not a correction.
inline constexpr int meisteGeaenderteWoerter = 12;
inline constexpr int meisteVorschlaege = 3;

// The words of a text: runs of letters, numbers and hyphens.
QStringList woerter(const QString& text);
// The edit distance over user-perceived characters.
int abstand(const QString& a, const QString& b);
// Whether correcting `alt` into `neu` makes `neu` worth proposing.
bool istKandidat(const QString& alt, const QString& neu);
// Up to three corrected words, as the user spelled them, from a field that held `vorher`
// right after `eingefuegt` was inserted and `nachher` later; none already in `wortliste`
// (comma-separated).
QStringList vorschlaege(
    const QString& eingefuegt, const QString& vorher, const QString& nachher, const QString& wortliste);

} // namespace KorrekturVergleich
