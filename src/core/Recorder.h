#pragma once

#include "platform/AudioBuffer.h"
#include "platform/Fehler.h"

#include <QString>
#include <expected>
#include <optional>

// The microphone recorder as its owner sees it.
//
// Contract: start() begins capturing into a new WAV file; stop() ends it and returns the
// file (or the last one, or nothing). The buffer handler may be replaced at any time from
// the main thread; the capture thread always calls either the old or the new one whole.
class Recorder {
public:
    virtual ~Recorder() = default;

    virtual std::expected<void, Fehler> start() = 0;
    virtual std::optional<QString> stop() = 0;
    // Why the last recording could not be written to its end (the disk full, say); its file
    // then holds, readable, what was written before. Nothing when it was written whole.
    virtual std::optional<Fehler> schreibFehler() const { return std::nullopt; }

    virtual void setPufferEmpfaenger(PufferEmpfaenger empfaenger) = 0;
    virtual PufferEmpfaenger pufferEmpfaenger() const = 0;
};
