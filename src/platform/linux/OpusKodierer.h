#pragma once

#include "platform/AudioSystem.h"

#include <QByteArray>
#include <sndfile.h>

// Ogg Opus in memory, written by libsndfile as the samples come.
class OpusKodierer final : public AudioKodierer {
public:
    // `rate`: 8, 12, 16, 24 or 48 kHz; `bitrate` in bits a second, about.
    static std::expected<std::unique_ptr<AudioKodierer>, Fehler> oeffnen(int rate, int bitrate);
    ~OpusKodierer() override;

    std::expected<void, Fehler> schreiben(const std::vector<std::int16_t>& proben) override;
    qint64 groesse() const override { return m_daten.size(); }
    std::expected<QByteArray, Fehler> beenden() override;

private:
    OpusKodierer() = default;
    static sf_count_t laenge(void* selbst);
    static sf_count_t suchen(sf_count_t stelle, int woher, void* selbst);
    static sf_count_t lesen(void* ziel, sf_count_t anzahl, void* selbst);
    static sf_count_t schreibenRoh(const void* quelle, sf_count_t anzahl, void* selbst);
    static sf_count_t stelle(void* selbst);

    SNDFILE* m_datei = nullptr;
    QByteArray m_daten;
    qint64 m_stelle = 0;
};
