#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Rate and channel count of captured audio; samples are 32-bit float, interleaved.
struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;

    bool operator==(const AudioFormat&) const = default;
};

// One buffer as the capture thread hands it out. It is only valid during the call.
struct AudioBuffer {
    AudioFormat format;
    const float* samples = nullptr; // frames × channels values
    qsizetype frames = 0;
};

// An independent copy of a buffer, for work that outlives the capture callback.
struct AudioBufferKopie {
    AudioFormat format;
    std::vector<float> samples;

    qsizetype frames() const { return format.channels > 0 ? qsizetype(samples.size()) / format.channels : 0; }
    AudioBuffer ansicht() const { return {format, samples.data(), frames()}; }

    // Nothing when the buffer cannot be copied (no format, no samples pointer).
    static std::optional<AudioBufferKopie> von(const AudioBuffer& buffer)
    {
        if (buffer.format.channels <= 0 || buffer.frames < 0 || (buffer.frames > 0 && !buffer.samples))
            return std::nullopt;
        return AudioBufferKopie {
            buffer.format, std::vector<float>(buffer.samples, buffer.samples + buffer.frames * buffer.format.channels)};
    }
};

// Called on the capture thread for every captured buffer.
using PufferEmpfaenger = std::function<void(const AudioBuffer&)>;
