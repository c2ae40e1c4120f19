#pragma once

#include "platform/Sprachmodelle.h"

#include <optional>

// The speech models of PocketSphinx. A locale has one when a model folder exists for it:
// $XDG_DATA_HOME/velodikt/models/<locale> with an acoustic model folder, a language model
// (*.lm.bin, *.lm or *.arpa) and a dictionary (*.dict); for en-US the model that
// PocketSphinx itself ships serves as well.
class PocketSphinxModelle final : public Sprachmodelle {
public:
    // Where one locale's model lives.
    struct Modell {
        QString akustik;
        QString sprachmodell;
        QString woerterbuch;
    };

    PocketSphinxModelle();

    bool vorhanden(const QString& locale) const override { return modell(locale).has_value(); }
    QString modellOrdner(const QString& locale) const override;
    std::unique_ptr<Dekoder> laden(const QString& locale) override;
    AudioFormat eingabeFormat() const override { return {16000, 1}; }
    std::unique_ptr<AudioKonverter> konverter(const AudioFormat& von, const AudioFormat& nach) override;
    std::expected<std::unique_ptr<AudioLesedatei>, Fehler> oeffnen(const QString& pfad) override;

    static std::optional<Modell> modell(const QString& locale);
};
