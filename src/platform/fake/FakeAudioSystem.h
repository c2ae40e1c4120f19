#pragma once

#include "platform/AudioSystem.h"

#include <QDir>
#include <QHash>
#include <QStringList>

// A scripted sound system. The test sets the source format the next record stream sees,
// drives captured buffers through the installed receiver itself and ends streams at will.
class FakeAufnahmestrom final : public Aufnahmestrom {
public:
    FakeAufnahmestrom(
        AudioFormat hardware, AudioFormat eingang, std::optional<Fehler> startFehler, QStringList* protokoll)
        : m_hardware(hardware)
        , m_eingang(eingang)
        , m_startFehler(std::move(startFehler))
        , m_protokoll(protokoll)
    { }

    AudioFormat quellenFormat() override { return m_hardware; }
    AudioFormat quellenFormatJetzt() override { return m_eingang; }
    void empfaengerSetzen(qsizetype frames, const AudioFormat& format, PufferEmpfaenger empfaenger) override;
    void empfaengerEntfernen() override;
    std::expected<void, Fehler> verbinden() override;
    bool verbunden() const override { return m_laeuft; }
    void trennen() override;

    // Plays a buffer the way the capture thread would; nothing happens without a receiver.
    void liefern(const AudioBuffer& buffer);
    // The server ended the stream (its source gone): reported as PulseAudio does, a moment after.
    void unterbrechen();

    bool hatEmpfaenger() const { return bool(m_empfaenger); }
    qsizetype pufferFrames() const { return m_pufferFrames; }

private:
    AudioFormat m_hardware;
    AudioFormat m_eingang;
    std::optional<Fehler> m_startFehler;
    QStringList* m_protokoll;
    PufferEmpfaenger m_empfaenger;
    qsizetype m_pufferFrames = 0;
    bool m_laeuft = false;
    bool m_getrennt = false;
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
    std::unique_ptr<Aufnahmestrom> aufnahmestrom() override;
    AudioGeraete& geraete() override { return m_geraete; }
    std::optional<QString> aufnahmeOrdner() override { return ordner; }
    std::expected<std::unique_ptr<AudioDatei>, Fehler> dateiZumSchreiben(
        const QString& pfad, const AudioFormat& format, AudioDateiArt art = AudioDateiArt::fliesskomma) override;
    // No encoder here.
    std::expected<std::unique_ptr<AudioKodierer>, Fehler> opusKodierer(int, int) override
    {
        return std::unexpected(Fehler(QStringLiteral("Kein Opus")));
    }
    // No files to read here.
    std::expected<std::unique_ptr<AudioLesedatei>, Fehler> dateiZumLesen(const QString& pfad) override
    {
        return std::unexpected(Fehler(QStringLiteral("Die Aufnahme „%1“ ließ sich nicht lesen").arg(pfad)));
    }

    // What the next record streams see.
    AudioFormat hardware {48000, 2};
    std::optional<AudioFormat> eingang; // differs from the hardware when set
    std::optional<Fehler> startFehler;
    std::optional<Fehler> dateiFehler;
    std::optional<QString> ordner = QDir::tempPath();
    std::optional<Fehler> schreibFehler;

    FakeAufnahmestrom* strom() const { return m_letzte; }
    int stroeme() const { return m_anzahl; }
    // Every file ever created, oldest first (a file re-created at the same path counts twice).
    QList<std::shared_ptr<FakeDateiStand>> dateien;
    QStringList protokoll;
    FakeAudioGeraete& fakeGeraete() { return m_geraete; }

private:
    FakeAudioGeraete m_geraete;
    FakeAufnahmestrom* m_letzte = nullptr;
    int m_anzahl = 0;
};
