/*
 * Reads and writes the custom modes as JSON in the keychain and keeps the last known list in
 * memory. Both ways of reading replace that list with what passes the checks; both ways of writing
 * replace it only once the keychain has accepted the text. bekannte() then answers from memory
 * without touching the keychain, and is empty until one of the others has run.
 */
#include "EigeneModiSpeicher.h"

#include "JsonListe.h"
#include "KeychainHelper.h"
#include "Text.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Name and instruction present and within the limits for stored data.
bool passt(const EigenerModus& modus)
{
    // Measured without surrounding blanks, though the entry itself is kept untrimmed.
    const QString n = modus.name.trimmed();
    const QString a = modus.anweisung.trimmed();
    return !n.isEmpty() && Text::zeichenAnzahl(n) <= EigenerModus::maxNameGespeichert && !a.isEmpty()
        && Text::zeichenAnzahl(a) <= EigenerModus::maxAnweisung;
}

QList<EigenerModus> ausText(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto alle = JsonListe::lesen<EigenerModus>(text->toUtf8());
    if (!alle)
        return {};

    // Invalid entries are skipped before counting, so they take no place from valid ones: with a
    // limit of 8, ten stored entries of which two are invalid still give eight. Further valid ones
    // are dropped from the end.
    QList<EigenerModus> gueltig;
    for (const EigenerModus& modus : *alle)
        if (passt(modus) && gueltig.size() < EigenerModus::maxAnzahl)
            gueltig.append(modus);
    return gueltig;
}

// Touched on the GUI thread only.
QList<EigenerModus> bekannteListe;

} // namespace

QList<EigenerModus> EigeneModiSpeicher::laden()
{
    bekannteListe = ausText(KeychainHelper::read(KeychainService::eigeneModi));
    return bekannteListe;
}

QList<EigenerModus> EigeneModiSpeicher::bekannte()
{
    return bekannteListe;
}

QCoro::Task<> EigeneModiSpeicher::vorladen()
{
    // The assignment runs after the wait; until then bekannte() still gives the previous list.
    bekannteListe = ausText(co_await KeychainHelper::lesen(KeychainService::eigeneModi));
}

bool EigeneModiSpeicher::istGueltig(const QList<EigenerModus>& liste)
{
    if (liste.size() > EigenerModus::maxAnzahl)
        return false;
    // True for an empty list as well, so deleting the last mode can be stored.
    return std::all_of(liste.begin(), liste.end(), passt);
}

bool EigeneModiSpeicher::speichern(const QList<EigenerModus>& liste)
{
    if (!istGueltig(liste))
        return false;
    const QString text = QString::fromUtf8(JsonListe::schreiben(liste));
    if (!KeychainHelper::save(text, KeychainService::eigeneModi))
        return false;
    bekannteListe = liste;
    return true;
}

// Same result as speichern(), but the keychain is written on a pool thread so the caller's thread
// is not blocked. The list is taken by value because it is needed again after the wait, when a
// caller's reference could be gone.
QCoro::Task<bool> EigeneModiSpeicher::sichern(QList<EigenerModus> liste)
{
    if (!istGueltig(liste))
        co_return false;
    const QString text = QString::fromUtf8(JsonListe::schreiben(liste));
    QFuture<bool> gespeichert
        = QtConcurrent::run([text] { return KeychainHelper::save(text, QString(KeychainService::eigeneModi)); });
    co_await gespeichert;
    if (!gespeichert.result())
        co_return false;
    // Back from the pool thread; the worker lambda never touches the shared list.
    bekannteListe = liste;
    co_return true;
}
