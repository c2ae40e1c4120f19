/*
 * Supplies the four starting templates and turns the store's active mode into what a dictation
 * needs. Both aktiveWahl() and aktiverPrompt() ask the store's aktiver(), which works on the list
 * in memory, so neither waits for the keyring. They differ when no mode is active: one falls back
 * to the normal mode, the other passes on an empty instruction.
 */
#include "EigeneModi.h"

#include "EigeneModiSpeicher.h"
#include "core/Mode.h"

namespace {

EigeneModi::Vorlage vorlage(const char* titel, const char* name, const char* symbol, const char* anweisung)
{
    // The id comes from the member's default initializer, so each call makes a new one.
    EigenerModus modus;
    modus.name = QString::fromUtf8(name);
    modus.symbol = QString::fromUtf8(symbol);
    modus.anweisung = QString::fromUtf8(anweisung);
    return {QString::fromUtf8(titel), modus};
}

} // namespace

const QList<EigeneModi::Vorlage>& EigeneModi::vorlagen()
{
    // Built on the first call and kept, so the returned reference stays valid and the ids stay the
    // same between calls.
    static const QList<Vorlage> liste = {
        vorlage("Ruhig & sachlich", "Ruhig", "leaf",
            "Formuliere die Nachricht ruhig, sachlich und klar. Nimm Ärger, Vorwürfe und Übertreibungen heraus, "
            "behalte aber den Inhalt und alle Fakten. Gleiche Anrede (Du/Sie) wie im Diktat."),
        vorlage("Kurze Antwort", "Kurz", "text.bubble",
            "Mach daraus eine kurze, freundliche Antwort als Nachricht: höchstens zwei bis drei Sätze, Inhalt und "
            "Zusagen genau übernehmen, nichts dazuerfinden."),
        vorlage("Als Liste", "Liste", "list.bullet",
            "Schreibe den Inhalt als übersichtliche Liste: je Punkt eine Zeile mit „– “ am Anfang, kurz und klar "
            "formuliert. Reihenfolge wie diktiert, nichts weglassen."),
        vorlage("Angebotstext", "Angebot", "briefcase",
            "Formuliere daraus einen höflichen, professionellen Text für Kunden eines Handwerksbetriebs in der "
            "Sie-Form. Leistungen, Maße, Preise und Termine genau übernehmen, nichts dazuerfinden, keine "
            "Grußformel ergänzen."),
    };
    return liste;
}

ModusWahl EigeneModi::aktiveWahl(const EigeneModiSpeicher& speicher)
{
    if (const auto aktiv = speicher.aktiver())
        return {Mode::eigen, aktiv->anweisung, aktiv->name};
    // No instruction goes with a built-in mode; only its display name is filled in.
    return {Mode::normal, std::nullopt, displayName(Mode::normal)};
}

QString EigeneModi::aktiverPrompt(const EigeneModiSpeicher& speicher)
{
    const auto aktiv = speicher.aktiver();
    return eigenerPrompt(aktiv ? aktiv->anweisung : QString());
}
