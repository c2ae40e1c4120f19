#pragma once

#include <QString>
#include <QStringList>

namespace Vorlesetext {

// The parts to speak: whole sentences gathered up to 250 characters for the first part
// (so speech starts soon) and 1200 for the others; a longer sentence is split at its
// spaces, a longer word cut.
QStringList zerlegen(const QString& text);

} // namespace Vorlesetext
