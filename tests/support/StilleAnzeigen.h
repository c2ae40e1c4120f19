#pragma once

// Hints and the correction watcher for tests that look only at the desktop: both take what
// they are given and do nothing, or remember it.
#include "core/HinweisAnzeige.h"
#include "core/KorrekturBeobachtung.h"

#include <QList>

struct StilleHinweise final : HinweisAnzeige {
    void hinweis(const OverlayHinweis&, std::chrono::milliseconds, std::function<void()>) override { }
};

struct StilleKorrektur final : KorrekturBeobachtung {
    void beobachten(const QString&, std::optional<pid_t>) override { }
};

struct MerkendeHinweise final : HinweisAnzeige {
    void hinweis(const OverlayHinweis& h, std::chrono::milliseconds dauer, std::function<void()>) override
    {
        gezeigt << h;
        dauern << dauer;
    }
    QList<OverlayHinweis> gezeigt;
    QList<std::chrono::milliseconds> dauern;
};
