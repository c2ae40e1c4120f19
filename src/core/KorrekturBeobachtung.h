#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// Watches a field after a text was inserted into it, for corrections the user makes.
class KorrekturBeobachtung {
public:
    virtual ~KorrekturBeobachtung() = default;

    // Returns at once; the watching runs on by itself.
    virtual void beobachten(const QString& eingefuegt, std::optional<pid_t> pid) = 0;
};
