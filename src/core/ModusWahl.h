#pragma once

#include "Mode.h"

#include <QString>
#include <optional>

// Which mode a dictation uses, as resolved for an application.
struct ModusWahl {
    Mode mode = Mode::plus;
    // The user's instruction when mode is eigen; absent otherwise.
    std::optional<QString> eigeneAnweisung;
    // What to show: a mode's display name or the custom mode's name.
    QString name;

    bool operator==(const ModusWahl&) const = default;
};
