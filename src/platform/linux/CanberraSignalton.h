#pragma once

#include "platform/Signalton.h"

#include <functional>

class QThreadPool;
struct ca_context;

// The sound theme's "bell" event through libcanberra, heard on the default output (the X11
// bell is silent on most desktops). libcanberra may wait for the sound server, so it is
// only called on a thread of its own. Where the bell cannot be played, `ersatz` runs on
// the main thread instead.
class CanberraSignalton final : public Signalton {
public:
    explicit CanberraSignalton(std::function<void()> ersatz);
    ~CanberraSignalton() override;

    void beep() override;

private:
    QThreadPool* m_faden;
    ca_context* m_ctx = nullptr; // made, used and destroyed on m_faden only
    std::function<void()> m_ersatz;
};
