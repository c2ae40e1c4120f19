// What a dictation sends to the transcription service: bytes per second of speech as the
// recorder writes it (48 kHz stereo float) and as uploaded (16 kHz mono 16-bit), and the
// time to convert a minute of audio before the upload.
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/SndfileDatei.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/OpenAIWhisper.h"
#include "recognition/UploadDatei.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// A minute in the recorder's own format, written as the recorder writes it.
QString aufnahme(const QTemporaryDir& ordner, int sekunden)
{
    const QString pfad = ordner.filePath(QStringLiteral("diktat-%1.wav").arg(sekunden));
    const AudioFormat format {48000, 2};
    auto datei = SndfileDatei::oeffnen(pfad, format);
    if (!datei)
        return {};
    std::mt19937 zufall(7);
    std::normal_distribution<float> rauschen(0, 0.05f);
    std::vector<float> puffer(4096 * 2);
    for (qint64 frame = 0; frame < qint64(sekunden) * 48000;) {
        for (size_t i = 0; i < 4096; ++i, ++frame) {
            const float ton = 0.3f * float(std::sin(2 * std::numbers::pi * 220 * double(frame) / 48000));
            puffer[2 * i] = ton + rauschen(zufall);
            puffer[2 * i + 1] = ton + rauschen(zufall);
        }
        (void)(*datei)->write(AudioBuffer {format, puffer.data(), 4096});
    }
    return pfad;
}

} // namespace

static void BM_UploadBytesJeSekunde(benchmark::State& state)
{
    QTemporaryDir ordner;
    const QString pfad = aufnahme(ordner, 10);
    PulseAudioSystem audio;
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    qint64 vorher = 0;
    qint64 nachher = 0;
    qint64 opus = 0;
    for (auto _ : state) {
        vorher = OpenAIWhisper::unveraendert(pfad, OpenAIWhisper::maxBytes).daten.size();
        nachher = UploadDatei::umwandeln(audio, erkennung, pfad, OpenAIWhisper::maxBytes).daten.size();
        opus = UploadDatei::umwandeln(audio, erkennung, pfad, OpenAIWhisper::maxBytes, UploadDatei::Art::opus)
                   .daten.size();
    }
    state.counters["bytes_je_s_aufnahme"] = double(vorher) / 10;
    state.counters["bytes_je_s_hochgeladen"] = double(nachher) / 10;
    state.counters["faktor"] = double(vorher) / double(nachher);
    // The longest dictation under the service's 25 MB limit, in minutes.
    state.counters["grenze_min_vorher"] = double(OpenAIWhisper::maxBytes) / (double(vorher) / 10) / 60;
    state.counters["grenze_min_nachher"] = double(OpenAIWhisper::maxBytes) / (double(nachher) / 10) / 60;
    // Ogg Opus at about 24 kbit/s, what OpenAI's own service gets.
    state.counters["bytes_je_s_opus"] = double(opus) / 10;
    state.counters["grenze_min_opus"] = double(OpenAIWhisper::maxBytes) / (double(opus) / 10) / 60;
}
BENCHMARK(BM_UploadBytesJeSekunde)->Iterations(1)->Unit(benchmark::kMillisecond);

// Goal: 20 ms or less for a minute (the time is per minute of audio).
static void BM_UmwandelnJeMinute(benchmark::State& state)
{
    QTemporaryDir ordner;
    const QString pfad = aufnahme(ordner, 60);
    PulseAudioSystem audio;
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    for (auto _ : state)
        benchmark::DoNotOptimize(UploadDatei::umwandeln(audio, erkennung, pfad, OpenAIWhisper::maxBytes));
}
BENCHMARK(BM_UmwandelnJeMinute)->Unit(benchmark::kMillisecond);
