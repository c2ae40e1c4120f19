// The word list file in a sync folder, as another computer or a sync tool left it.
#include "FuzzHilfe.h"
#include "vocabulary/WortlistenSync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    const auto [datei, eigene] = zweiTeile(eingabe(daten, groesse));
    alsDatei(SyncOrdnerDatei::dateiName, datei);
    SyncOrdnerDatei sync(fuzzOrdner().path());
    const SyncOrdnerDatei::Stand stand = sync.lesen();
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
