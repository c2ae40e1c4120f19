#pragma once

#include "platform/AudioSystem.h"

#include <QDir>
#include <QHash>
#include <QStringList>

// A scripted sound system. The test sets the hardware format the next capture graph sees,
// drives captured buffers through the installed tap itself and stops graphs at will.
class FakeAudioEngine final : public AudioEngine {
public:
    FakeAudioEngine(
        AudioFormat hardware, AudioFormat eingang, std::optional<Fehler> startFehler, QStringList* protokoll)
        : m_hardware(hardware)
        , m_eingang(eingang)
        , m_startFehler(std::move(startFehler))
        , m_protokoll(protokoll)
    { }

    AudioFormat quellenFormat() override { return m_hardware; }
    AudioFormat quellenFormatJetzt() override { return m_eingang; }
    void empfaengerSetzen(qsizetype frames, const AudioFormat& format, BufferHandler tap) override;
    void empfaengerEntfernen() override;
    std::expected<void, Fehler> aufnahmeStarten() override;
    bool nimmtAuf() const override { return m_laeuft; }
    void aufnahmeBeenden() override;
    void zuruecksetzen() override { *m_protokoll << QStringLiteral("zuruecksetzen"); }

    // Plays a buffer the way the capture thread would; nothing happens without a tap.
    void liefern(const AudioBuffer& buffer);
    // The system stopped the graph (device gone).
    void unterbrechen() { m_laeuft = false; }

    bool hatTap() const { return bool(m_tap); }
    qsizetype tapFrames() const { return m_tapFrames; }

private:
    AudioFormat m_hardware;
    AudioFormat m_eingang;
    std::optional<Fehler> m_startFehler;
    QStringList* m_protokoll;
    BufferHandler m_tap;
    qsizetype m_tapFrames = 0;
    bool m_laeuft = false;
};

class FakeAudioGeraete final : public AudioGeraete {
public:
    struct Geraet {
        AudioGeraet id;
        std::optional<Transport> transport;
        std::optional<bool> aktiv = true;
        std::optional<int> stroeme = 1;
    };

    std::optional<AudioGeraet> standardEingang() override { return standard; }
    std::expected<void, Fehler> setStandardEingang(AudioGeraet geraet) override;
    std::optional<QList<AudioGeraet>> liste() override;
    std::optional<Transport> transport(AudioGeraet geraet) override;
    std::optional<bool> istAktiv(AudioGeraet geraet) override;
    std::optional<int> eingangsStroeme(AudioGeraet geraet) override;

    QList<Geraet> geraete;
    std::optional<AudioGeraet> standard;
    std::optional<QString> umschaltFehler; // the next switch fails with this
    QList<AudioGeraet> umgeschaltet;

private:
    const Geraet* finden(AudioGeraet id) const;
};

// What a test can see of a file the recorder writes.
struct FakeDateiStand {
    QString pfad;
    AudioFormat format;
    qint64 frames = 0;
    bool offen = true;
    AudioDateiArt art = AudioDateiArt::fliesskomma;
};

class FakeAudioSystem final : public AudioSystem {
public:
    std::unique_ptr<AudioEngine> neueEngine() override;
    AudioGeraete& geraete() override { return m_geraete; }
    std::optional<QString> aufnahmeOrdner() override { return ordner; }
    std::expected<std::unique_ptr<AudioDatei>, Fehler> dateiZumSchreiben(
        const QString& pfad, const AudioFormat& format, AudioDateiArt art = AudioDateiArt::fliesskomma) override;

    // What the next capture graphs see.
    AudioFormat hardware {48000, 2};
    std::optional<AudioFormat> eingang; // differs from the hardware when set
    std::optional<Fehler> startFehler;
    std::optional<Fehler> dateiFehler;
    std::optional<QString> ordner = QDir::tempPath();
    std::optional<Fehler> schreibFehler;

    FakeAudioEngine* engine() const { return m_letzte; }
    int engines() const { return m_anzahl; }
    // Every file ever created, oldest first (a file re-created at the same path counts twice).
    QList<std::shared_ptr<FakeDateiStand>> dateien;
    QStringList protokoll;
    FakeAudioGeraete& fakeGeraete() { return m_geraete; }

private:
    FakeAudioGeraete m_geraete;
    FakeAudioEngine* m_letzte = nullptr;
    int m_anzahl = 0;
};
