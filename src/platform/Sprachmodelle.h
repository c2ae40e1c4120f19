#pragma once

#include "AudioBuffer.h"
#include "AudioSystem.h"
#include "Fehler.h"
#include "Spracherkennung.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <memory>

// One speech decoder with its model in memory (tens of megabytes). Not thread-safe: it
// serves one recognition at a time. An utterance is anfangen(), hoeren() …, beenden().
class Dekoder {
public:
    virtual ~Dekoder() = default;

    virtual void anfangen() = 0;
    // `ganz`: these samples are the whole utterance, normalised over themselves.
    virtual void hoeren(const std::int16_t* proben, size_t anzahl, bool ganz = false) = 0;
    // Whether speech goes on now, by the decoder's own voice activity detection.
    virtual bool sprichtGerade() const = 0;
    // The best hypothesis of the utterance so far, or once it has ended.
    virtual QString hypothese() const = 0;
    virtual void beenden() = 0;
    // How many of the phrases' words the dictionary knows; the others are ignored.
    virtual int bekannteWoerter(const QStringList& phrasen) const = 0;

    // Whether it has heard speech before: its live normalisation has adapted.
    bool warm = false;
};

// The speech models on this computer, and the decoders made from them.
//
// Contract: every call may come from any thread at once.
class Sprachmodelle {
public:
    virtual ~Sprachmodelle() = default;

    virtual bool vorhanden(const QString& locale) const = 0;
    // Where the user puts a model for that locale, as shown to them ("~/…").
    virtual QString modellOrdner(const QString& locale) const = 0;
    // Takes a good part of a second; nothing without a model.
    virtual std::unique_ptr<Dekoder> laden(const QString& locale) = 0;
    // What the decoders hear: 16-bit samples at this rate and channel count.
    virtual AudioFormat eingabeFormat() const = 0;
    // Nothing when the formats cannot be converted.
    virtual std::unique_ptr<AudioKonverter> konverter(const AudioFormat& von, const AudioFormat& nach) = 0;
    // A recording to recognise, read a piece at a time.
    virtual std::expected<std::unique_ptr<AudioLesedatei>, Fehler> oeffnen(const QString& pfad) = 0;
};
