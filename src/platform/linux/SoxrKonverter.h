#pragma once

#include "platform/Spracherkennung.h"

#include <soxr.h>

// Converts captured float audio of any rate and channel count to 16-bit samples for a
// recogniser: channels are averaged, the rate is converted with libsoxr. One converter
// keeps its resampling state across buffers, so a stream is converted without seams.
class SoxrKonverter final : public AudioKonverter {
public:
    static std::unique_ptr<AudioKonverter> erstellen(const AudioFormat& von, const AudioFormat& nach);
    ~SoxrKonverter() override;

    AudioFormat inputFormat() const override { return m_von; }
    std::expected<std::vector<std::int16_t>, Fehler> convert(const AudioBuffer& buffer) override;
    std::expected<std::vector<std::int16_t>, Fehler> rest() override;
    // The same converter with its own type, for rest().
    static std::unique_ptr<SoxrKonverter> fuerDatei(const AudioFormat& von, const AudioFormat& nach);

private:
    SoxrKonverter(soxr_t soxr, AudioFormat von, AudioFormat nach);

    soxr_t m_soxr;
    AudioFormat m_von;
    AudioFormat m_nach;
    std::vector<float> m_mono;
};
