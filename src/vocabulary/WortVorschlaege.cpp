/*
 * Manages suggested words from the moment they are proposed until the user accepts or rejects
 * them. A pure list function filters and trims, the storage functions apply it to the lists kept
 * in the settings, and the QObject mirrors the stored suggestions for the interface. Changes go to
 * the settings first, and the mirror is then reloaded from there, so the stored list remains the
 * authority. Accepting a word moves it into the vocabulary, while rejecting it records it in a
 * second list that blocks later proposals.
 */
#include "WortVorschlaege.h"

#include "WortlistenSync.h"
#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "platform/EinstellungsSpeicher.h"

#include <QPointer>
#include <QSet>

using namespace std::chrono_literals;

namespace {

// Lower-cased set, so that lookups ignore case.
QSet<QString> klein(const QStringList& woerter)
{
    QSet<QString> menge;
    for (const QString& w : woerter)
        menge.insert(w.toLower());
    return menge;
}

QStringList verworfenGespeichert(const EinstellungsSpeicher& speicher)
{
    return speicher.alsListe(SettingsKey::wortVorschlaegeVerworfen).value_or(QStringList {});
}

} // namespace

QStringList WortVorschlagListe::hinzufuegen(const QStringList& neu, const QStringList& zu, const QStringList& verworfen,
    const std::optional<QString>& wortliste)
{
    QSet<QString> liste;
    for (const QString& eintrag : wortliste.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
        liste.insert(eintrag.trimmed().toLower());
    const QSet<QString> abgelehnt = klein(verworfen);
    // Existing suggestions keep their place and new ones go to the end, so the list runs from
    // oldest to newest.
    QStringList ergebnis = zu;
    QSet<QString> schon = klein(zu);
    for (const QString& wort : neu) {
        const QString k = wort.toLower();
        if (k.isEmpty() || abgelehnt.contains(k) || liste.contains(k) || schon.contains(k))
            continue;
        // Also catches a word that appears twice within neu, even with different case; the first
        // spelling stays.
        schon.insert(k);
        ergebnis << wort;
    }
    // Cuts from the front: ten pending words plus two new ones make twelve, and the two oldest
    // drop out.
    if (ergebnis.size() > meiste)
        ergebnis = ergebnis.mid(ergebnis.size() - meiste);
    return ergebnis;
}

QStringList WortVorschlagSpeicher::gespeichert(const EinstellungsSpeicher& speicher)
{
    return speicher.alsListe(SettingsKey::wortVorschlaege).value_or(QStringList {});
}

QStringList WortVorschlagSpeicher::anbieten(
    EinstellungsSpeicher& speicher, const QStringList& neu, const QString& wortliste)
{
    const QStringList vorher = gespeichert(speicher);
    const QStringList nachher = WortVorschlagListe::hinzufuegen(neu, vorher, verworfenGespeichert(speicher), wortliste);
    // An unchanged list isn't written again.
    if (nachher == vorher)
        return {};
    speicher.setzen(SettingsKey::wortVorschlaege, nachher);
    // Compared against the trimmed result rather than neu, so a word that was filtered out or cut
    // off isn't reported as added.
    QStringList hinzu;
    for (const QString& w : nachher)
        if (!vorher.contains(w))
            hinzu << w;
    return hinzu;
}

void WortVorschlagSpeicher::entfernen(EinstellungsSpeicher& speicher, const QString& wort)
{
    QStringList liste = gespeichert(speicher);
    // Matches the exact spelling, case included, so wort must be passed as it is stored.
    liste.removeAll(wort);
    speicher.setzen(SettingsKey::wortVorschlaege, liste);
}

void WortVorschlagSpeicher::verwerfen(EinstellungsSpeicher& speicher, const QString& wort)
{
    entfernen(speicher, wort);
    QStringList verworfen = verworfenGespeichert(speicher);
    verworfen << wort;
    // The oldest rejection goes once there are more than fifty, and that word may then be
    // suggested again.
    if (verworfen.size() > meisteVerworfen)
        verworfen = verworfen.mid(verworfen.size() - meisteVerworfen);
    speicher.setzen(SettingsKey::wortVorschlaegeVerworfen, verworfen);
}

WortVorschlaege::WortVorschlaege(
    EinstellungsSpeicher& speicher, AppSettings& settings, HinweisAnzeige& hinweise, QObject* parent)
    : QObject(parent)
    , m_speicher(speicher)
    , m_settings(settings)
    , m_hinweise(hinweise)
    , m_liste(WortVorschlagSpeicher::gespeichert(speicher))
{
    // The list follows the stored one, also when it is changed elsewhere.
    connect(&speicher, &EinstellungsSpeicher::changed, this, &WortVorschlaege::neuLaden);
}

void WortVorschlaege::neuLaden()
{
    const QStringList neu = WortVorschlagSpeicher::gespeichert(m_speicher);
    // Runs both on the store's signal and directly after our own writes; the comparison keeps
    // listeChanged from being emitted twice for one change.
    if (neu == m_liste)
        return;
    m_liste = neu;
    Q_EMIT listeChanged();
}

void WortVorschlaege::anbieten(const QStringList& vorschlaege)
{
    const QStringList neu = WortVorschlagSpeicher::anbieten(m_speicher, vorschlaege, m_settings.vocabulary());
    neuLaden();
    if (neu.isEmpty())
        return;
    // Only one word is offered in the overlay; the others stay in the list.
    const QString wort = neu.first();
    // The button may be pressed after this object is gone, so the callback holds a guarded pointer
    // and its own copy of the word.
    QPointer<WortVorschlaege> selbst(this);
    m_hinweise.hinweis({QStringLiteral("„") + wort + QStringLiteral("“ zur Wortliste?"), QStringLiteral("list-add"),
                           QStringLiteral("Übernehmen")},
        8s, [selbst, wort] {
            if (selbst)
                selbst->uebernehmen(wort);
        });
}

void WortVorschlaege::uebernehmen(const QString& wort)
{
    // The current vocabulary comes first in the merge, so an entry already there in another case
    // keeps its spelling and isn't doubled.
    m_settings.setVocabulary(WortlistenSync::vereinigen(m_settings.vocabulary(), wort));
    WortVorschlagSpeicher::entfernen(m_speicher, wort);
    neuLaden();
    m_hinweise.hinweis({QStringLiteral("„") + wort + QStringLiteral("“ steht jetzt in der Wortliste"),
                           QStringLiteral("emblem-ok"), std::nullopt},
        2s);
}

void WortVorschlaege::verwerfen(const QString& wort)
{
    WortVorschlagSpeicher::verwerfen(m_speicher, wort);
    neuLaden();
}
