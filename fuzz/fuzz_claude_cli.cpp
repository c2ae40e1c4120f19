// What the Claude command-line client prints on its standard output.
#include "FuzzHilfe.h"
#include "rewrite/ClaudeRewriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    const ClaudeRewriter::Begrenzer begrenzer {QStringLiteral("daten-0a1b2c3d")};
    const auto antwort = ClaudeRewriter::cliAusgabe(eingabe(daten, groesse), begrenzer);
    if (antwort && *antwort) {
        const QString& text = **antwort;
        FUZZ_PRUEFEN(!text.isEmpty() && text == text.trimmed());
    }
    return 0;
}
