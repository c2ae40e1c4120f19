#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// A short message in the overlay, with an optional button.
struct OverlayHinweis {
    QString text;
    QString symbol; // name of a symbol image
    std::optional<QString> aktion; // title of the button; none without a button

    bool operator==(const OverlayHinweis&) const = default;
};

// Shows hints; a new one replaces the current one and disappears after its time.
class HinweisAnzeige {
public:
    virtual ~HinweisAnzeige() = default;

    virtual void hinweis(
        const OverlayHinweis& hinweis, std::chrono::milliseconds dauer, std::function<void()> beiAktion = {})
        = 0;
};
