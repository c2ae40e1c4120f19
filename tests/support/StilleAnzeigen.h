#pragma once

// Hints and the correction watcher for tests of the paste service that look only at the
// desktop: both take what they are given and do nothing.
#include "core/HinweisAnzeige.h"
#include "core/KorrekturBeobachtung.h"

struct StilleHinweise final : HinweisAnzeige {
    void hinweis(const OverlayHinweis&, std::chrono::milliseconds, std::function<void()>) override { }
};

struct StilleKorrektur final : KorrekturBeobachtung {
    void beobachten(const QString&, std::optional<pid_t>) override { }
};
