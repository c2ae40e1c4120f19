// The custom modes as JSON from the keyring item.
#include "FuzzHilfe.h"
#include "core/JsonListe.h"
#include "modes/EigeneModiSpeicher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    const auto liste = JsonListe::lesen<EigenerModus>(eingabe(daten, groesse));
    if (!liste)
        return 0;
    (void)EigeneModiSpeicher::istGueltig(*liste);
    // What was read is written and read back the same.
    const auto wieder = JsonListe::lesen<EigenerModus>(JsonListe::schreiben(*liste));
    FUZZ_PRUEFEN(wieder && *wieder == *liste);
    return 0;
}
