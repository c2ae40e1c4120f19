// Answers of the OpenAI chat service.
#include "FuzzHilfe.h"
#include "rewrite/OpenAIRewriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    const auto text = OpenAIRewriter::auswerten(eingabe(daten, groesse), QStringLiteral("Die Zarge ist schief."));
    // Only a failure is checked, for having a description; a text that comes back is accepted as
    // it is.
    if (!text)
        FUZZ_PRUEFEN(!text.error().errorDescription().isEmpty());
    return 0;
}
