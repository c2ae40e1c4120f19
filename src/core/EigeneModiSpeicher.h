#pragma once

#include "EigenerModus.h"

#include <QList>

// The user's custom modes, kept as one JSON array in the keychain item
// "velodikt-eigene-modi" on this computer only.
namespace EigeneModiSpeicher {

// The stored list without invalid entries, at most 8; empty on any problem.
QList<EigenerModus> laden();

// Whether the whole list may be stored.
bool istGueltig(const QList<EigenerModus>& liste);

// Replaces the stored list; false (and nothing written) when the list is not valid or
// the keychain refused.
bool speichern(const QList<EigenerModus>& liste);

} // namespace EigeneModiSpeicher
