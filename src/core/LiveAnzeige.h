#pragma once

#include "platform/AudioBuffer.h"

// What the dictation engine shows in the overlay while it listens.
class LiveAnzeige {
public:
    virtual ~LiveAnzeige() = default;

    // Show or hide the running transcript (main thread).
    virtual void setLiveText(bool sichtbar) = 0;
    // Feed the level meter; called on the capture thread.
    virtual void messen(const AudioBuffer& buffer) = 0;
};
