#pragma once

#include "platform/Desktop.h"

#include <chrono>
#include <optional>

// Reads what another program holds in the CLIPBOARD selection, on an X connection of its
// own: the list of types, then each type's data (large data in increments). One deadline
// covers the whole read, so an owner that hangs costs at most that long.
namespace X11Zwischenablage {

// Blocks for up to `frist`: call it off the GUI thread. Every target the owner offers is
// kept under its name (MIME types and names such as x-kde-passwordManagerHint alike); the
// text comes as "text/plain" in UTF-8. Empty contents when nobody owns the clipboard;
// nothing when the owner did not answer in time or the server is gone.
// `auswahl` names the selection: "CLIPBOARD", or "PRIMARY" (what is selected).
std::optional<ZwischenablageInhalt> lesen(std::chrono::milliseconds frist, const char* auswahl = "CLIPBOARD");

// Targets that are the selection protocol's own (TARGETS, MULTIPLE, TIMESTAMP …) or text
// in another encoding, which Qt offers again from "text/plain": no data of their own.
bool istProtokollZiel(const QString& ziel);

} // namespace X11Zwischenablage
