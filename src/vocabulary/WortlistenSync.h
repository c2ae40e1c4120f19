#pragma once

#include <QString>

// Keeps the word list in step with the user's other computers.
namespace WortlistenSync {

// Both lists in one: the entries of `a` in their order, then those of `b` that `a` lacks
// (compared without case), trimmed and joined with ", ".
QString vereinigen(const QString& a, const QString& b);

} // namespace WortlistenSync
