#pragma once

#include "platform/AudioBuffer.h"
#include "platform/AudioSystem.h"
#include "platform/Fehler.h"

#include <QString>
#include <expected>
#include <memory>
#include <sndfile.h>
#include <vector>

// A sound file from outside, read a second at a time as 32-bit float in its own rate and
// channels. A header with a rate or channel count no recording has is refused before
// anything is allocated for it.
class WavLeser final : public AudioLesedatei {
public:
    static constexpr int maxRate = 768000;
    static constexpr int maxKanaele = 32;

    // "Die Aufnahme … ließ sich nicht lesen: …" or "Aufnahme ohne gültiges Format".
    static std::expected<std::unique_ptr<WavLeser>, Fehler> oeffnen(const QString& pfad);
    ~WavLeser() override;

    AudioFormat format() const override { return m_format; }
    // As the header says; the file may hold fewer.
    qint64 frames() const override { return m_frames; }
    // The next piece of at most a second; no frames at the end. Valid until the next call.
    AudioBuffer naechstes() override;

private:
    WavLeser(SNDFILE* datei, AudioFormat format, qint64 frames);

    SNDFILE* m_datei;
    AudioFormat m_format;
    qint64 m_frames;
    std::vector<float> m_stueck;
};
