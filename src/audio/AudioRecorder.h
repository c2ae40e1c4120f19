#pragma once

#include "core/Recorder.h"
#include "platform/AudioSystem.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>

// Why the microphone could not be started.
struct RecorderError {
    enum class Art { noInput };
    Art art = Art::noInput;

    static RecorderError noInput() { return {}; }
    QString errorDescription() const
    {
        return QStringLiteral("Mikrofon nicht bereit – bitte kurz warten und erneut auslösen.");
    }
    operator Fehler() const { return Fehler(errorDescription()); }
};

// Records the default microphone into a WAV file in the system's recordings folder, at the
// device's own rate (by default as 32-bit float in its channel count, see Ablage), and
// hands every buffer to an observer. When the sound server ends the stream (device gone or
// changed) it is made again at once, into the same file where the format allows; while that
// fails it is tried again every `wiederversuch`.
class AudioRecorder final : public QObject, public Recorder {
    Q_OBJECT
public:
    static constexpr qsizetype pufferFrames = 4096;

    // How and under which name recordings are stored; applies from the next start.
    struct Ablage {
        AudioDateiArt art = AudioDateiArt::fliesskomma;
        QString namensAnfang = QStringLiteral("velodikt-");
    };

    explicit AudioRecorder(AudioSystem& system,
        std::chrono::milliseconds wiederversuch = std::chrono::milliseconds(600), QObject* parent = nullptr);
    ~AudioRecorder() override;

    std::expected<void, Fehler> start() override;
    std::optional<QString> stop() override;
    std::optional<Fehler> schreibFehler() const override;
    void setPufferEmpfaenger(PufferEmpfaenger handler) override;
    PufferEmpfaenger pufferEmpfaenger() const override;

    void setAblage(Ablage ablage) { m_ablage = std::move(ablage); }

    bool isRecording() const { return m_isRecording; }
    std::optional<QString> aktuellerPfad() const { return m_aktuellerPfad; }

private:
    // What the capture thread reaches; it holds this only weakly.
    struct Geteilt {
        std::atomic<std::shared_ptr<const PufferEmpfaenger>> handler;
        // Replaced only while no receiver is installed.
        std::unique_ptr<AudioDatei> datei;
        // Set by the capture thread at the first failed write; nothing more is written then.
        std::atomic<bool> schreibfehler = false;
        QString schreibgrund; // written before schreibfehler is set
    };

    void neuerStrom();
    void empfaengerSetzen();
    void nachUnterbrechung();

    AudioSystem& m_system;
    std::unique_ptr<Aufnahmestrom> m_strom;
    std::shared_ptr<Geteilt> m_geteilt;
    bool m_isRecording = false;
    std::optional<QString> m_aktuellerPfad;
    Ablage m_ablage;
    QTimer m_wiederversuch;
};
