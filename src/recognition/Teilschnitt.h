#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Cuts a long recording into parts no longer than `hoechstens` samples, each ending in the
// quietest moment of its last stretch (a pause between sentences, where a cut loses no
// word). Samples are handed on in order; `schnitt` comes between two parts.
class Teilschnitt {
public:
    Teilschnitt(std::int64_t hoechstens, int rate, std::function<void(std::span<const std::int16_t>)> dazu,
        std::function<void()> schnitt);

    void feed(std::span<const std::int16_t> proben);
    // The rest belongs to the last part.
    void ende();

private:
    void weiter();
    // Where in the held samples the quietest stretch is, within the first `bis`.
    std::size_t stillsteStelle(std::size_t bis) const;

    std::int64_t m_hoechstens;
    std::int64_t m_suchbereich; // the last stretch of a part, where it may end
    std::size_t m_rahmen; // samples over which loudness is measured
    std::function<void(std::span<const std::int16_t>)> m_dazu;
    std::function<void()> m_schnitt;
    std::int64_t m_imTeil = 0; // handed on into the current part
    std::vector<std::int16_t> m_offen; // held until the part's end is chosen
};
