#pragma once

#include "platform/Desktop.h"

// Other applications' focused fields through the accessibility bus (AT-SPI). Every query
// gives up after half a second; a failure answers nothing.
namespace AtspiZugang {

// Whether the accessibility bus answers.
bool erreichbar();

// The focused element of that application (found by its process), or of any application.
ElementRef fokus(std::optional<pid_t> pid);

// Roles as the callers know them: entry / single-line text → AXTextField, multi-line text →
// AXTextArea, password text → AXSecureTextField, combo box → AXComboBox. A password
// field's value and selection are never read.
std::optional<QString> attribut(const DesktopElement& element, ElementAttribut attribut);

} // namespace AtspiZugang
