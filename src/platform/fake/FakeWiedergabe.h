#pragma once

#include "platform/Signalton.h"
#include "platform/Sprachsynthese.h"
#include "platform/Wiedergabe.h"

#include <QByteArrayList>
#include <QPointer>
#include <QStringList>

class FakeWiedergabe;

class FakeAbspielung final : public Abspielung {
    Q_OBJECT
public:
    FakeAbspielung(FakeWiedergabe& wiedergabe, QByteArray wav)
        : m_wiedergabe(wiedergabe)
        , m_wav(std::move(wav))
    { }
    bool play() override;
    void stop() override;

private:
    FakeWiedergabe& m_wiedergabe;
    QByteArray m_wav;
};

// Plays nothing: remembers what was started and stopped; the test ends a playback with
// ende().
class FakeWiedergabe final : public Wiedergabe {
public:
    std::unique_ptr<Abspielung> abspielung(const QByteArray& wav) override
    {
        if (unspielbar.contains(wav))
            return nullptr;
        return std::make_unique<FakeAbspielung>(*this, wav);
    }
    // The playing sound was heard to its end.
    void ende(bool erfolgreich = true)
    {
        if (laufend)
            Q_EMIT laufend->beendet(erfolgreich);
    }

    // What counts as not playable at all.
    QByteArrayList unspielbar;
    // play() reports failure.
    bool startet = true;
    // The sounds started, in order; those stopped.
    QByteArrayList gespielt;
    QByteArrayList gestoppt;
    QPointer<FakeAbspielung> laufend;
};

inline bool FakeAbspielung::play()
{
    if (!m_wiedergabe.startet)
        return false;
    m_wiedergabe.gespielt << m_wav;
    m_wiedergabe.laufend = this;
    return true;
}

inline void FakeAbspielung::stop()
{
    m_wiedergabe.gestoppt << m_wav;
    if (m_wiedergabe.laufend == this)
        m_wiedergabe.laufend = nullptr;
}

class FakeSignalton final : public Signalton {
public:
    void beep() override { ++anzahl; }
    int anzahl = 0;
};

// Speaks "<sprache>:<text>" as the WAV bytes, or fails with `fehler`.
class FakeSprachsynthese final : public Sprachsynthese {
public:
    QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(QString text, QString sprache) override
    {
        anfragen << sprache + QLatin1Char(':') + text;
        if (fehler)
            co_return std::unexpected(*fehler);
        co_return WavDatei {(sprache + QLatin1Char(':') + text).toUtf8()};
    }
    std::optional<Fehler> fehler;
    QStringList anfragen;
};
