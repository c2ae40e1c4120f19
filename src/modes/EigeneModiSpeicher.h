#pragma once

#include "EigenerModus.h"

#include <QCoroTask>
#include <QList>

// The user's custom modes, kept as one JSON array in the keyring item
// "velodikt-eigene-modi" on this computer only.
namespace EigeneModiSpeicher {

// The stored list without invalid entries, at most 8; empty on any problem. Asks the
// keyring, another program: not for the key-down path.
QList<EigenerModus> laden();

// The list as this process last loaded or saved it, without asking anyone; empty until the
// first load. What a push-to-talk key reads.
QList<EigenerModus> bekannte();
// Loads the list away from the GUI thread into bekannte().
QCoro::Task<> vorladen();
// Whether the last load or save found the keyring locked.
bool gesperrt();

// Whether the whole list may be stored.
bool istGueltig(const QList<EigenerModus>& liste);

// Replaces the stored list; false (and nothing written) when the list is not valid or
// the keyring refused, and when the known list was read from a locked keyring: then the
// stored list is read again into bekannte() instead.
bool speichern(const QList<EigenerModus>& liste);
// speichern() with the keyring asked away from the calling thread.
QCoro::Task<bool> sichern(QList<EigenerModus> liste);

} // namespace EigeneModiSpeicher
