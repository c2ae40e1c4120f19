/*
 * Turns process signals into a Qt signal: the handler writes a byte to a pipe, and a notifier on
 * its read end emits beenden() from the event loop.
 */
#include "Beendigungssignale.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_rohr[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void empfangen(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(s_rohr[1], &c, 1);
}

} // namespace

Beendigungssignale::Beendigungssignale(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(s_rohr, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_rohr[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char puffer[16];
        // Empties the pipe first, so signals that piled up give one beenden().
        while (::read(s_rohr[0], puffer, sizeof puffer) > 0) { }
        Q_EMIT beenden();
    });
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, empfangen);
}

Beendigungssignale::~Beendigungssignale()
{
    // Default actions come back before the pipe closes, so empfangen never writes to a closed
    // descriptor.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int& fd : s_rohr)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
}
