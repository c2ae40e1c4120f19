#pragma once

#include "platform/AudioSystem.h"

#include <sndfile.h>
#include <vector>

// A WAV file written with libsndfile, as 32-bit float or as 16-bit mono. The header is
// brought up to date with every write, so even a recording cut short by a crash stays
// readable.
class SndfileDatei final : public AudioDatei {
public:
    static std::expected<std::unique_ptr<AudioDatei>, Fehler> oeffnen(
        const QString& pfad, const AudioFormat& format, AudioDateiArt art = AudioDateiArt::fliesskomma);
    // A whole sound file of any format, as 32-bit float in its own rate and channels.
    static std::expected<AudioBufferKopie, Fehler> lesen(const QString& pfad);
    ~SndfileDatei() override;

    std::expected<void, Fehler> write(const AudioBuffer& buffer) override;
    AudioFormat format() const override { return m_format; }
    qint64 length() const override { return m_frames; }

private:
    SndfileDatei(SNDFILE* datei, AudioFormat format, AudioDateiArt art);

    SNDFILE* m_datei;
    AudioFormat m_format;
    AudioDateiArt m_art;
    std::vector<float> m_mono; // reused: the capture thread should not allocate per buffer
    qint64 m_frames = 0;
};
