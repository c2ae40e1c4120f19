#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// The application that has the keyboard focus.
struct FrontmostApplication {
    pid_t pid = 0;
    // Stable identifier of the application (its bundle identifier, on Linux the window's
    // application id); empty when the application has none.
    QString bundleIdentifier;
};

// The desktop session: which application is in front.
//
// Contract: frontmostApplication() answers from the current state of the session without
// waiting for user input; nothing when no application has the focus.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual std::optional<FrontmostApplication> frontmostApplication() const = 0;
};
