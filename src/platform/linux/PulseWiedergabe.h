#pragma once

#include "platform/Wiedergabe.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

class PulseAusgang;

// Plays sounds as playback streams on the PulseAudio server's default sink. The server is
// only ever talked to from its own event thread or without waiting for an answer, so the
// main thread never waits for it; a server that went away is connected to again.
class PulseWiedergabe final : public Wiedergabe {
public:
    PulseWiedergabe();
    ~PulseWiedergabe() override;

    std::unique_ptr<Abspielung> abspielung(const QByteArray& wav) override;

    // The samples of a WAV file (any format libsndfile reads) as interleaved floats.
    struct Klang {
        std::vector<float> samples;
        int rate = 0;
        int kanaele = 0;
    };
    static std::optional<Klang> dekodieren(const QByteArray& wav);

private:
    std::shared_ptr<PulseAusgang> m_ausgang;
};
