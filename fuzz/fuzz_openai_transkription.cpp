// Answers of the OpenAI transcription service; the first byte picks the HTTP status.
#include "FuzzHilfe.h"
#include "recognition/OpenAIWhisper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    if (groesse == 0)
        return 0;
    const int status = daten[0] < 200 ? 200 : 200 + daten[0] % 400;
    const auto text = OpenAIWhisper::auswerten(HttpAntwort {status, eingabe(daten + 1, groesse - 1)});
    if (text)
        FUZZ_PRUEFEN(status == 200 && *text == text->trimmed());
    else
        FUZZ_PRUEFEN(!text.error().errorDescription().isEmpty());
    return 0;
}
