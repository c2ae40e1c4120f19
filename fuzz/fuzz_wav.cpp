// Sound files handed to `velodikt transcribe`: read as the on-device recogniser and the
// upload to a transcription service read them.
#include "FuzzHilfe.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/SoxrKonverter.h"
#include "platform/linux/WavLeser.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/UploadDatei.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    // Writing the input goes through fuzzOrdner(), so the application object exists before the
    // audio objects below are built.
    const QString pfad = alsDatei(QStringLiteral("aufnahme.wav"), eingabe(daten, groesse));
    if (auto leser = WavLeser::oeffnen(pfad)) {
        const auto konverter = SoxrKonverter::fuerDatei((*leser)->format(), UploadDatei::format);
        FUZZ_PRUEFEN(konverter != nullptr);
        // A piece with no frames ends the loop; every piece before it must convert without an
        // error, however damaged the file is.
        for (AudioBuffer stueck; (stueck = (*leser)->naechstes()).frames > 0;)
            FUZZ_PRUEFEN(konverter->convert(stueck).has_value());
    }
    // Static, so they are built on the first run and shared by later ones in this process.
    static PulseAudioSystem audio;
    static GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    const UploadDatei::Ergebnis hoch = UploadDatei::umwandeln(audio, erkennung, pfad, 4 * 1024 * 1024);
    if (!hoch.fehler && !hoch.zuGross)
        FUZZ_PRUEFEN(hoch.daten.size() >= 44 && hoch.daten.size() % 2 == 0);
    return 0;
}
