#pragma once

#include <pulse/thread-mainloop.h>

// Holds a threaded main loop's event thread still while our code touches its connection.
class PulseSperre {
public:
    explicit PulseSperre(pa_threaded_mainloop* schleife)
        : m_schleife(schleife)
    {
        pa_threaded_mainloop_lock(m_schleife);
    }
    ~PulseSperre() { pa_threaded_mainloop_unlock(m_schleife); }
    PulseSperre(const PulseSperre&) = delete;
    PulseSperre& operator=(const PulseSperre&) = delete;

private:
    pa_threaded_mainloop* m_schleife;
};
