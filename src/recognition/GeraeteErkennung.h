#pragma once

#include "platform/Spracherkennung.h"
#include "platform/Sprachmodelle.h"

#include <chrono>
#include <memory>

class Modellvorrat;

// Speech recognition on this computer with the speech models there: a model is loaded when
// a recognition needs it (or vorladen() asks ahead), kept for reuse, and freed once it has
// not been used for the keep time. Speech is split at pauses; a recording of up to two
// minutes is decoded as one piece.
class GeraeteErkennung final : public Spracherkennung {
public:
    explicit GeraeteErkennung(
        std::shared_ptr<Sprachmodelle> modelle, std::chrono::milliseconds behalten = std::chrono::minutes(3));
    ~GeraeteErkennung() override;

    std::unique_ptr<DateiErkenner> dateiErkenner(const QString& locale) override;
    std::optional<QString> passendeLocale(const QString& locale) const override;
    QString modellOrdner(const QString& locale) const override;
    std::unique_ptr<StreamErkenner> streamErkenner(const QString& locale) override;
    void vorladen(const QString& locale) override;
    std::unique_ptr<AudioKonverter> konverter(const AudioFormat& von, const AudioFormat& nach) override;

    // Decoders in memory now (in use or free), and how many were loaded so far.
    struct Belegung {
        int geladen = 0;
        int frei = 0;
        int ladungen = 0;
    };
    Belegung belegung() const;

private:
    std::shared_ptr<Sprachmodelle> m_modelle;
    std::shared_ptr<Modellvorrat> m_vorrat;
};
