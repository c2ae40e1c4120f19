#pragma once

#include "platform/AudioBuffer.h"
#include "platform/Fehler.h"

class AudioSystem;
class Spracherkennung;

#include <QByteArray>
#include <QString>
#include <atomic>
#include <expected>
#include <optional>
#include <vector>

// A recording as it goes to a transcription service: 16 kHz mono, what the services work
// at, as 16-bit WAV (from the recorder's 48 kHz stereo float a twelfth of the bytes) or as
// Ogg Opus at about 24 kbit/s (a tenth of that again).
struct UploadDatei {
    static constexpr AudioFormat format {16000, 1};
    enum class Art { wav, opus };
    static constexpr int opusBitrate = 24000;

    // The converted file. Empty (no error) when it would be larger than `hoechstens`
    // bytes; for WAV this is known from the header, before anything is converted.
    struct Ergebnis {
        QByteArray daten; // the file's bytes, WAV or Ogg Opus
        bool zuGross = false;
        std::optional<Fehler> fehler;
    };
    // Read through `audio`, converted by a converter of `erkennung`.
    static Ergebnis umwandeln(
        AudioSystem& audio, Spracherkennung& erkennung, const QString& pfad, qint64 hoechstens, Art art = Art::wav);

    // One part of a long recording, as uploaded.
    struct Teil {
        QByteArray daten; // the file's bytes, WAV or Ogg Opus
        QByteArray kennung; // of the samples: the same audio has the same one, however encoded
        std::int64_t proben = 0; // 16 kHz samples
    };
    // The recording in parts of at most `hoechstensProben` samples and `hoechstensBytes`
    // bytes each, cut at pauses. Stops with an error once `abbruch` is set.
    static std::expected<std::vector<Teil>, Fehler> inTeilen(AudioSystem& audio, Spracherkennung& erkennung,
        const QString& pfad, Art art, qint64 hoechstensBytes, std::int64_t hoechstensProben,
        const std::atomic<bool>& abbruch);

    // A canonical 44-byte header for this many 16-bit mono samples.
    static QByteArray kopf(qint64 proben, int rate);
};
