#pragma once

#include "platform/Spracherkennung.h"

#include <QHash>
#include <mutex>

struct ps_decoder_s;

// On-device speech recognition with PocketSphinx. A locale has a recogniser when a model
// folder exists for it: $XDG_DATA_HOME/velodikt/models/<locale> with an acoustic model
// folder, a language model (*.lm.bin, *.lm or *.arpa) and a dictionary (*.dict); for
// en-US the model that PocketSphinx itself ships serves as well. A model is loaded once
// and its decoders are kept for reuse while the process lives.
class PocketSphinxErkennung final : public Spracherkennung {
public:
    // Where one locale's model lives.
    struct Modell {
        QString akustik;
        QString sprachmodell;
        QString woerterbuch;
    };

    PocketSphinxErkennung();
    ~PocketSphinxErkennung() override;

    // Linux asks no permission for speech recognition.

    std::unique_ptr<DateiErkenner> dateiErkenner(const QString& locale) override;
    std::optional<QString> supportedLocale(const QString& locale) const override;
    QString modellOrdner(const QString& locale) const override;
    std::unique_ptr<StreamErkenner> streamErkenner(const QString& locale) override;
    void vorladen(const QString& locale) override;
    std::unique_ptr<AudioKonverter> konverter(const AudioFormat& von, const AudioFormat& nach) override;

    static std::optional<Modell> modell(const QString& locale);

    class Dekoder;
    class Vorrat;

private:
    std::shared_ptr<Vorrat> m_vorrat;
};
