// Answers of Anthropic's messages service.
#include "FuzzHilfe.h"
#include "rewrite/ClaudeRewriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    // Either a text comes back, which must be non-empty and already trimmed, or an error, which
    // must describe itself; anything else aborts.
    const auto text = ClaudeRewriter::auswerten(eingabe(daten, groesse));
    if (text)
        FUZZ_PRUEFEN(!text->isEmpty() && *text == text->trimmed());
    else
        FUZZ_PRUEFEN(!text.error().errorDescription().isEmpty());
    return 0;
}
