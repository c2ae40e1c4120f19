#pragma once

#include <QString>

// Sends every log line to standard error and appends it to the log file, so that a
// tray application started by the desktop still leaves a trace the user can find.
namespace LogDatei {

// $XDG_STATE_HOME/velodikt/velodikt.log (~/.local/state/velodikt/velodikt.log)
QString standardPfad();

// Opens the file (the previous one is kept as velodikt.log.1 once it passes 1 MiB)
// and installs the message handler.
void einrichten(const QString& pfad);

} // namespace LogDatei
