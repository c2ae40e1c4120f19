#pragma once

#include <QString>

// Sends every log line to standard error and appends it to the log file, so that a
// tray application started by the desktop still leaves a trace the user can find.
namespace LogDatei {

// $XDG_STATE_HOME/velodikt/velodikt.log (~/.local/state/velodikt/velodikt.log)
QString standardPfad();

// Opens the file for appending (only the user may read it) and installs the message
// handler. Several processes may append to the same file; none of them moves it.
void einrichten(const QString& pfad);

// Once the file passes 1 MiB it is kept as velodikt.log.1 and a new one begun. Only for the
// process that runs on: a second start must not move the file of the running one.
void rotieren();

} // namespace LogDatei
