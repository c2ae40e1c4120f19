// The word list file in a sync folder, as another computer or a sync tool left it.
#include "FuzzHilfe.h"
#include "vocabulary/WortlistenSync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    const auto [datei, eigene] = zweiTeile(eingabe(daten, groesse));
    alsDatei(SyncOrdnerDatei::dateiName, datei);
    // Read as the sync folder's thread reads it.
    const SyncOrdnerDatei::Stand stand = SyncOrdnerDatei::auswerten(
        Dateien::fremdLesen(fuzzOrdner().filePath(SyncOrdnerDatei::dateiName), SyncOrdnerDatei::maxBytes));
    if (stand.art != SyncOrdnerDatei::Stand::lesbar)
        return 0;
    const QString& liste = stand.liste;
    const QString unsere = QString::fromUtf8(eigene);
    const QString beide = WortlistenSync::vereinigen(unsere, liste);
    // Joining again adds nothing, and nothing of ours is lost.
    FUZZ_PRUEFEN(WortlistenSync::vereinigen(beide, liste) == beide);
    FUZZ_PRUEFEN(WortlistenSync::vereinigen(beide, unsere) == beide);
    return 0;
}
