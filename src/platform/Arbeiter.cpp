/*
 * Keeps one process-wide count under a mutex: an Anmeldung raises it and lowers it again, and
 * abwarten sleeps until it reads zero.
 */
#include "Arbeiter.h"

#include <condition_variable>
#include <mutex>

namespace {

struct Zaehler {
    std::mutex mutex;
    std::condition_variable fertig;
    int laufende = 0;
};

// Never destroyed: threads still counting at the very end must find it.
Zaehler& zaehler()
{
    static Zaehler* const z = new Zaehler;
    return *z;
}

} // namespace

Arbeiter::Anmeldung::Anmeldung()
{
    const std::lock_guard sperre(zaehler().mutex);
    ++zaehler().laufende;
}

Arbeiter::Anmeldung::~Anmeldung()
{
    {
        const std::lock_guard sperre(zaehler().mutex);
        --zaehler().laufende;
    }
    // Notified after unlocking, so a woken waiter does not block on this thread's lock.
    zaehler().fertig.notify_all();
}

bool Arbeiter::abwarten(std::chrono::milliseconds frist)
{
    std::unique_lock sperre(zaehler().mutex);
    // Rechecked on every wake-up: with two counted, the first to finish leaves 1 and the wait goes
    // on.
    return zaehler().fertig.wait_for(sperre, frist, [] { return zaehler().laufende == 0; });
}

int Arbeiter::laufende()
{
    const std::lock_guard sperre(zaehler().mutex);
    return zaehler().laufende;
}
