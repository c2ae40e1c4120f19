// Meeting files read back (the overview's look at the head, the summary put in later); after
// the first NUL byte comes the summary the language model answered.
#include "FuzzHilfe.h"
#include "meeting/BesprechungsText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    fuzzOrdner();
    const auto [datei, antwort] = zweiTeile(eingabe(daten, groesse));
    const QString text = QString::fromUtf8(datei);
    const std::optional<QString> kopf = BesprechungsText::kopf(text);
    const std::optional<QString> transkript = BesprechungsText::transkript(text);
    if (transkript)
        FUZZ_PRUEFEN(kopf.has_value());
    const std::optional<QString> neu = BesprechungsText::mitZusammenfassung(text, QString::fromUtf8(antwort));
    if (neu) {
        FUZZ_PRUEFEN(kopf && kopf->contains(BesprechungsText::fehltMarke));
        // The summary goes in; the transcript stays exactly as it was, when the note stands
        // on a line of its own as in every file this program writes.
        const qsizetype notiz = kopf->indexOf(BesprechungsText::fehltMarke);
        if (notiz == 0 || kopf->at(notiz - 1) == QLatin1Char('\n'))
            FUZZ_PRUEFEN(BesprechungsText::transkript(*neu) == transkript);
    }
    return 0;
}
