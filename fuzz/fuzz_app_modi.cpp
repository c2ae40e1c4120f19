// The per-application modes (`appModi`) as stored bytes.
#include "FuzzHilfe.h"
#include "core/JsonListe.h"
#include "modes/AppModusRegeln.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    const auto liste = JsonListe::lesen<AppModusZuordnung>(eingabe(daten, groesse));
    if (!liste)
        return 0;
    const auto wieder = JsonListe::lesen<AppModusZuordnung>(JsonListe::schreiben(*liste));
    FUZZ_PRUEFEN(wieder && *wieder == *liste);
    for (const AppModusZuordnung& z : *liste) {
        (void)AppModusRegeln::wahl(z.modus, {});
        // An entry put in is the one found for its application.
        const auto gesetzt = AppModusRegeln::setzen(z, *liste);
        if (!z.appId.isEmpty())
            FUZZ_PRUEFEN(AppModusRegeln::zuordnung(z.appId, gesetzt) == z);
    }
    return 0;
}
