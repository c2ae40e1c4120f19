// Answers of Gemini's speech synthesis: base64 PCM inside generateContent's parts.
#include "FuzzHilfe.h"
#include "rewrite/GeminiAnfrage.h"
#include "selection/GeminiStimme.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    const auto teile = GeminiAnfrage::teile(HttpAntwort {200, eingabe(daten, groesse)});
    if (!teile)
        return 0;
    const auto wav = GeminiStimme::audio(*teile);
    if (!wav)
        return 0;
    // A WAV header that tells the samples' length truly.
    const QByteArray& b = wav->daten;
    FUZZ_PRUEFEN(b.size() > 44 && b.startsWith("RIFF"));
    FUZZ_PRUEFEN(qFromLittleEndian<quint32>(b.constData() + 40) == quint32(b.size() - 44));
    return 0;
}
