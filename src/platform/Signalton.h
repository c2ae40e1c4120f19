#pragma once

// The desktop's short warning sound. Returns at once; the sound plays meanwhile.
class Signalton {
public:
    virtual ~Signalton() = default;
    virtual void beep() = 0;
};
