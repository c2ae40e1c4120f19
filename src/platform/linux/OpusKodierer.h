#pragma once

#include "platform/AudioSystem.h"

#include <QByteArray>
#include <ogg/ogg.h>
#include <opus.h>

// Ogg Opus in memory (RFC 7845), encoded by libopus at the samples' own rate as they come:
// no resampling, so that what the user waits for after the key goes up stays short.
class OpusKodierer final : public AudioKodierer {
public:
    // `rate`: 8, 12, 16, 24 or 48 kHz; `bitrate` in bits a second, about.
    static std::expected<std::unique_ptr<AudioKodierer>, Fehler> oeffnen(int rate, int bitrate);
    ~OpusKodierer() override;

    std::expected<void, Fehler> schreiben(const std::vector<std::int16_t>& proben) override;
    // Of the pages written so far; a page holds a few KB.
    qint64 groesse() const override { return m_daten.size(); }
    std::expected<QByteArray, Fehler> beenden() override;

private:
    OpusKodierer() = default;
    std::expected<void, Fehler> paket(const opus_int16* rahmen, bool letztes);
    void seitenAbholen(bool alle);

    OpusEncoder* m_kodierer = nullptr;
    ogg_stream_state m_strom {};
    bool m_stromOffen = false;
    int m_rate = 0;
    int m_rahmen = 0; // samples of 20 ms
    int m_vorlauf = 0; // the decoder's start to skip, at 48 kHz
    std::vector<opus_int16> m_rest; // less than a frame, waiting for more
    qint64 m_eingang = 0; // samples written
    qint64 m_pakete = 0;
    QByteArray m_daten;
};
