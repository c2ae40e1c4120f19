#pragma once

#include "platform/AudioBuffer.h"
#include "platform/Fehler.h"

class AudioSystem;
class Spracherkennung;

#include <QByteArray>
#include <QString>
#include <optional>

// A recording as it goes to a transcription service: 16 kHz mono, what the services work
// at, as 16-bit WAV (from the recorder's 48 kHz stereo float a twelfth of the bytes) or as
// Ogg Opus at about 24 kbit/s (a tenth of that again).
struct UploadWav {
    static constexpr AudioFormat format {16000, 1};
    enum class Art { wav, opus };
    static constexpr int opusBitrate = 24000;

    // The converted file. Empty (no error) when it would be larger than `hoechstens`
    // bytes; for WAV this is known from the header, before anything is converted.
    struct Ergebnis {
        QByteArray wav; // the file's bytes, WAV or Ogg Opus
        bool zuGross = false;
        std::optional<Fehler> fehler;
    };
    // Read through `audio`, converted by a converter of `erkennung`.
    static Ergebnis umwandeln(
        AudioSystem& audio, Spracherkennung& erkennung, const QString& pfad, qint64 hoechstens, Art art = Art::wav);

    // A canonical 44-byte header for this many 16-bit mono samples.
    static QByteArray kopf(qint64 proben, int rate);
};
