#pragma once

#include "core/HinweisAnzeige.h"
#include "core/KorrekturBeobachtung.h"

// Until the overlay exists, hints go to the log.
class HinweisImLog final : public HinweisAnzeige {
public:
    void hinweis(
        const OverlayHinweis& hinweis, std::chrono::milliseconds dauer, std::function<void()> beiAktion) override;
};

// Until the word list learns from corrections, nothing watches the field.
class OhneKorrekturBeobachtung final : public KorrekturBeobachtung {
public:
    void beobachten(const QString&, std::optional<pid_t>) override { }
};
