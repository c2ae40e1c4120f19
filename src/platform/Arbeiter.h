#pragma once

#include <chrono>

// Threads of ours that may still be busy when the program is asked to end (a live
// recogniser winding down, a speech model being loaded): each is counted while it runs, and
// the end of the program waits for them before it takes away what they use. A thread that
// hangs longer than the deadline is given up on.
namespace Arbeiter {

// Counts the calling thread's work from construction to destruction.
class Anmeldung {
public:
    Anmeldung();
    ~Anmeldung();
    Anmeldung(const Anmeldung&) = delete;
    Anmeldung& operator=(const Anmeldung&) = delete;
};

// Waits until no work is counted, at most `frist`; whether all ended.
bool abwarten(std::chrono::milliseconds frist);
// How many run now.
int laufende();

} // namespace Arbeiter
