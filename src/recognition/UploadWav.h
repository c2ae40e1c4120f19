#pragma once

#include "platform/AudioBuffer.h"
#include "platform/Fehler.h"

class AudioSystem;
class Spracherkennung;

#include <QByteArray>
#include <QString>
#include <optional>

// A recording as it goes to a transcription service: 16 kHz mono 16-bit WAV, what the
// services work at. From the recorder's 48 kHz stereo float that is a twelfth of the bytes.
struct UploadWav {
    static constexpr AudioFormat format {16000, 1};

    // The converted file. Empty (no error) when it would be larger than `hoechstens`
    // bytes; this is known from the header, before anything is converted.
    struct Ergebnis {
        QByteArray wav;
        bool zuGross = false;
        std::optional<Fehler> fehler;
    };
    // Read through `audio`, converted by a converter of `erkennung`.
    static Ergebnis umwandeln(AudioSystem& audio, Spracherkennung& erkennung, const QString& pfad, qint64 hoechstens);

    // A canonical 44-byte header for this many 16-bit mono samples.
    static QByteArray kopf(qint64 proben, int rate);
};
