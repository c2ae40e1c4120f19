#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>

class DesktopElement;

// Where a text is to go: the application that had the focus, and its focused field.
struct EinfuegeZiel {
    std::optional<pid_t> pid;
    std::optional<QString> appId;
    std::shared_ptr<const DesktopElement> feld; // opaque; empty when it could not be read
};

// The way a text left the program.
enum class Ausgabeweg {
    einfuegen, // put on the clipboard and pasted into the target
    zwischenablage, // only put on the clipboard
};
