#pragma once

#include "AudioBuffer.h"
#include "Fehler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

// An input device of the sound system.
using AudioGeraet = std::uint32_t;

// How an input device is attached: the bus PulseAudio names for it (device.bus), a PCI
// device built in (device.form_factor "internal") told apart.
enum class Transport {
    eingebaut,
    usb,
    pci,
    bluetooth,
    andererBus, // any other bus PulseAudio names (firewire, isa, …)
    virtuell, // no bus: a monitor, a null sink, a network source
};

// A record stream on the system's default source, made fresh for every capture attempt.
//
// Contract (main thread, except where said):
// - quellenFormat() is the source's sample rate and channels as they were when the stream
//   was made (0 Hz / 0 channels without a usable source); quellenFormatJetzt() asks the
//   server now.
// - The receiver is called on the sound server's event thread with buffers of the
//   requested size in the requested format; empfaengerEntfernen() returns only when no call
//   is under way any more, and hands a last partial buffer to the receiver first, so no
//   captured audio is lost.
// - abgebrochen() comes once the server ends a connected stream (its source gone, the
//   server gone), a moment after, on the main thread; never after trennen().
class Aufnahmestrom : public QObject {
    Q_OBJECT
public:
    virtual AudioFormat quellenFormat() = 0;
    virtual AudioFormat quellenFormatJetzt() = 0;
    virtual void empfaengerSetzen(qsizetype frames, const AudioFormat& format, PufferEmpfaenger empfaenger) = 0;
    virtual void empfaengerEntfernen() = 0;
    virtual std::expected<void, Fehler> verbinden() = 0;
    virtual bool verbunden() const = 0;
    virtual void trennen() = 0;

Q_SIGNALS:
    void abgebrochen();
};

// The input devices and the system's default input. Every query that fails answers nothing.
class AudioGeraete {
public:
    virtual ~AudioGeraete() = default;

    // The system's default input (PulseAudio's default source).
    virtual std::optional<AudioGeraet> standardEingang() = 0;
    virtual std::expected<void, Fehler> setStandardEingang(AudioGeraet geraet) = 0;
    virtual std::optional<QList<AudioGeraet>> liste() = 0;
    virtual std::optional<Transport> transport(AudioGeraet geraet) = 0;
    virtual std::optional<bool> istAktiv(AudioGeraet geraet) = 0;
    virtual std::optional<int> eingangsStroeme(AudioGeraet geraet) = 0;
};

// How a recording is stored. Buffers always arrive as 32-bit float in the capture format.
enum class AudioDateiArt {
    fliesskomma, // 32-bit float, the capture's channels: nothing of the signal is lost
    pcm16Mono, // 16-bit, channels mixed down to one: an eighth of the size for long recordings
};

// A WAV file being written at the capture rate; finalised when destroyed.
class AudioDatei {
public:
    virtual ~AudioDatei() = default;

    virtual std::expected<void, Fehler> write(const AudioBuffer& buffer) = 0;
    virtual AudioFormat format() const = 0;
    // Sample frames written so far.
    virtual qint64 length() const = 0;
};

// A sound file from outside, read a piece at a time as 32-bit float in its own rate and
// channels.
class AudioLesedatei {
public:
    virtual ~AudioLesedatei() = default;
    virtual AudioFormat format() const = 0;
    // As the header says; the file may hold fewer.
    virtual qint64 frames() const = 0;
    // The next piece of at most a second; no frames at the end. Valid until the next call.
    virtual AudioBuffer naechstes() = 0;
};

// Encodes 16-bit mono samples as they come; the file's bytes once it is finished.
class AudioKodierer {
public:
    virtual ~AudioKodierer() = default;
    virtual std::expected<void, Fehler> schreiben(const std::vector<std::int16_t>& proben) = 0;
    // Bytes written so far.
    virtual qint64 groesse() const = 0;
    virtual std::expected<QByteArray, Fehler> beenden() = 0;
};

// The sound system: record streams, devices and WAV files.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    virtual std::unique_ptr<Aufnahmestrom> aufnahmestrom() = 0;
    virtual AudioGeraete& geraete() = 0;
    // The folder recordings go into: only the user can read it, nobody else can list it.
    // Created when missing; nothing when that fails.
    virtual std::optional<QString> aufnahmeOrdner() = 0;
    // Creates or truncates the file, readable by the user alone. `format` is the format of
    // the buffers that will be written.
    virtual std::expected<std::unique_ptr<AudioDatei>, Fehler> dateiZumSchreiben(
        const QString& pfad, const AudioFormat& format, AudioDateiArt art = AudioDateiArt::fliesskomma)
        = 0;
    // "Die Aufnahme … ließ sich nicht lesen: …" or "Aufnahme ohne gültiges Format".
    virtual std::expected<std::unique_ptr<AudioLesedatei>, Fehler> dateiZumLesen(const QString& pfad) = 0;
    // Ogg Opus in memory at `rate` (8, 12, 16, 24 or 48 kHz) and about `bitrate` bits a second.
    virtual std::expected<std::unique_ptr<AudioKodierer>, Fehler> opusKodierer(int rate, int bitrate) = 0;
};
