#pragma once

#include "platform/Sprachmodelle.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Splits speech at pauses: while a stretch is spoken its hypothesis is the volatile text,
// when it ends in silence that hypothesis becomes final. A fresh decoder has not yet
// adapted to the microphone and mishears the first stretch, so that one is decoded once
// more as a whole, normalised over itself.
class Pausensegmente {
public:
    Pausensegmente(Dekoder& dekoder, std::function<void(ErkennungsErgebnis)> ergebnisse);

    void feed(const std::int16_t* proben, size_t n);
    // The speech so far is final.
    void ende() { abschliessen(); }
    // Given up: nothing more is reported.
    void abbrechen() { m_dekoder.beenden(); }

private:
    void abschliessen();

    Dekoder& m_dekoder;
    std::function<void(ErkennungsErgebnis)> m_ergebnisse;
    bool m_sprache = false;
    QString m_vorlaeufig;
    std::vector<std::int16_t> m_abschnitt;
};
