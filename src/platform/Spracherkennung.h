#pragma once

#include "AudioBuffer.h"
#include "Fehler.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One result of a recogniser: the text so far of the current stretch of speech, and whether
// that stretch is settled (final) or may still change (volatile).
struct ErkennungsErgebnis {
    QString text;
    bool endgueltig = false;
};

// Recognises a whole recording for one locale.
//
// Contract: erkennen() returns at once; the handler is called later, on any thread,
// possibly several times, with a result, an error, or both absent.
class DateiErkenner {
public:
    using Handler = std::function<void(std::optional<ErkennungsErgebnis>, std::optional<Fehler>)>;

    virtual ~DateiErkenner() = default;

    virtual bool verfuegbar() const = 0;
    virtual void erkennen(const QString& wavPfad, const QStringList& hinweisWoerter, Handler handler) = 0;
    // Called on any thread with the share of the recording heard so far, in percent, when
    // the recogniser can tell; set before erkennen().
    virtual void setFortschritt(std::function<void(int prozent)> fortschritt) { Q_UNUSED(fortschritt); }
    // Gives the task up: returns once nothing of it runs any more. A task that had no result
    // yet ends with an error.
    virtual void abbrechen() { }
};

// Recognises speech while it is fed in, for one locale.
//
// Contract: all calls come from one worker thread. Results reach the handler given to
// start() on that same thread, during feed() and finalize(). finalize() returns once every
// result of the fed audio has been delivered.
class StreamErkenner {
public:
    virtual ~StreamErkenner() = default;

    // The input the recogniser wants: 16-bit samples at this rate and channel count.
    virtual std::optional<AudioFormat> eingabeFormat() const = 0;
    virtual std::expected<void, Fehler> setContext(const QStringList& woerter) = 0;
    virtual std::expected<void, Fehler> start(std::function<void(ErkennungsErgebnis)> ergebnisse) = 0;
    virtual void feed(const std::vector<std::int16_t>& proben) = 0;
    virtual std::expected<void, Fehler> zuEndeErkennen() = 0;
    virtual void abbrechen() = 0;
};

// Converts captured audio (32-bit float, any rate and channel count) into a recogniser's
// 16-bit input format. One converter serves one input format.
class AudioKonverter {
public:
    virtual ~AudioKonverter() = default;

    virtual AudioFormat inputFormat() const = 0;
    virtual std::expected<std::vector<std::int16_t>, Fehler> convert(const AudioBuffer& buffer) = 0;
    // What the converter still holds once the input has ended.
    virtual std::expected<std::vector<std::int16_t>, Fehler> rest() = 0;
};

// The speech recognition of the system.
class Spracherkennung {
public:
    virtual ~Spracherkennung() = default;

    // Nothing when the locale ("de-DE", "en-US", …) has no recogniser.
    virtual std::unique_ptr<DateiErkenner> dateiErkenner(const QString& locale) = 0;
    // The locale whose streaming recogniser serves `locale`, or nothing.
    virtual std::optional<QString> passendeLocale(const QString& locale) const = 0;
    // Where the user puts a speech model for that locale, as shown to them ("~/…").
    virtual QString modellOrdner(const QString& locale) const = 0;
    // Loads the locale's recogniser in the background, so that the first recognition does
    // not wait for its model. Returns at once; nothing happens without a model.
    virtual void vorladen(const QString& locale) = 0;
    virtual std::unique_ptr<StreamErkenner> streamErkenner(const QString& locale) = 0;
    // Nothing when the formats cannot be converted.
    virtual std::unique_ptr<AudioKonverter> konverter(const AudioFormat& von, const AudioFormat& nach) = 0;
};
