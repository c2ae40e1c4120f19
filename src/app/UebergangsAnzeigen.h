#pragma once

#include "core/HinweisAnzeige.h"

// The paste service is built before the overlay (which follows the engine, which needs
// the paste service): hints wait here until the overlay is there, and go to the log before.
class HinweisWeiterleitung final : public HinweisAnzeige {
public:
    void setZiel(HinweisAnzeige* ziel) { m_ziel = ziel; }
    void hinweis(
        const OverlayHinweis& hinweis, std::chrono::milliseconds dauer, std::function<void()> beiAktion) override;

private:
    HinweisAnzeige* m_ziel = nullptr;
};
