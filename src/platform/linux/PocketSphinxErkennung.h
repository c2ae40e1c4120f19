#pragma once

#include "platform/Spracherkennung.h"

#include <QHash>
#include <chrono>
#include <mutex>

struct ps_decoder_s;

// On-device speech recognition with PocketSphinx. A locale has a recogniser when a model
// folder exists for it: $XDG_DATA_HOME/velodikt/models/<locale> with an acoustic model
// folder, a language model (*.lm.bin, *.lm or *.arpa) and a dictionary (*.dict); for
// en-US the model that PocketSphinx itself ships serves as well. A model is loaded when a
// recognition needs it (or vorladen() asks ahead), kept for reuse, and freed once it has
// not been used for the keep time.
class PocketSphinxErkennung final : public Spracherkennung {
public:
    // Where one locale's model lives.
    struct Modell {
        QString akustik;
        QString sprachmodell;
        QString woerterbuch;
    };

    explicit PocketSphinxErkennung(std::chrono::milliseconds behalten = std::chrono::minutes(3));
    ~PocketSphinxErkennung() override;

    std::unique_ptr<DateiErkenner> dateiErkenner(const QString& locale) override;
    std::optional<QString> passendeLocale(const QString& locale) const override;
    QString modellOrdner(const QString& locale) const override;
    std::unique_ptr<StreamErkenner> streamErkenner(const QString& locale) override;
    void vorladen(const QString& locale) override;
    std::unique_ptr<AudioKonverter> konverter(const AudioFormat& von, const AudioFormat& nach) override;

    static std::optional<Modell> modell(const QString& locale);

    // Decoders in memory now (in use or free), and how many were loaded so far.
    struct Belegung {
        int geladen = 0;
        int frei = 0;
        int ladungen = 0;
    };
    Belegung belegung() const;

    class Dekoder;
    class Vorrat;

private:
    std::shared_ptr<Vorrat> m_vorrat;
};
