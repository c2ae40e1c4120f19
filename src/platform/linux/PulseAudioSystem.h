#pragma once

#include "platform/AudioSystem.h"

#include <memory>

class PulseVerbindung;

// The sound system on a PulseAudio server (or PipeWire's Pulse server): sources are the
// input devices, monitors of outputs never count, and a record stream runs at the
// source's own rate and channel count in 32-bit float, and fails instead of moving when
// its source goes away.
class PulseAudioSystem final : public AudioSystem {
public:
    PulseAudioSystem();
    ~PulseAudioSystem() override;

    std::unique_ptr<Aufnahmestrom> aufnahmestrom() override;
    AudioGeraete& geraete() override;
    // $XDG_CACHE_HOME/velodikt/aufnahmen, 0700.
    std::optional<QString> aufnahmeOrdner() override;
    std::expected<std::unique_ptr<AudioDatei>, Fehler> dateiZumSchreiben(
        const QString& pfad, const AudioFormat& format, AudioDateiArt art = AudioDateiArt::fliesskomma) override;
    std::expected<std::unique_ptr<AudioLesedatei>, Fehler> dateiZumLesen(const QString& pfad) override;
    std::expected<std::unique_ptr<AudioKodierer>, Fehler> opusKodierer(int rate, int bitrate) override;
    // Linux asks no permission for the microphone.

private:
    class Geraete;
    std::unique_ptr<Geraete> m_geraete;
};
