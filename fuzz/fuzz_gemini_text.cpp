// Answers of Gemini's generateContent for rewriting; the first byte picks the HTTP status.
#include "FuzzHilfe.h"
#include "rewrite/GeminiAnfrage.h"
#include "rewrite/GeminiRewriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    if (groesse == 0)
        return 0;
    // First bytes below 200 all give status 200, so most inputs get as far as the parser; 200 to
    // 255 give 400 to 455, for example 210 becomes 410.
    const int status = daten[0] < 200 ? 200 : 200 + daten[0] % 400;
    const auto teile = GeminiAnfrage::teile(HttpAntwort {status, eingabe(daten + 1, groesse - 1)});
    if (!teile) {
        FUZZ_PRUEFEN(!teile.error().errorDescription().isEmpty());
        return 0;
    }
    // Parts may come only from a 200 answer.
    FUZZ_PRUEFEN(status == 200);
    const auto text = GeminiRewriter::antwort(*teile);
    if (!text)
        FUZZ_PRUEFEN(!text.error().errorDescription().isEmpty());
    return 0;
}
