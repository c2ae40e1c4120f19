#pragma once

// velodikt rewrite / velodikt transcribe: the engine without a window, for scripts.
namespace Kommandozeile {

// Whether the arguments ask for a command of the command line.
bool zustaendig(int argc, char** argv);

// Runs it and returns the exit status.
int ausfuehren(int argc, char** argv);

} // namespace Kommandozeile
