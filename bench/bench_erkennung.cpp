// On-device recognition with the English model on the recordings of pocketsphinx-testdata:
// model load time, real-time factor from a file and live, how long the final text takes
// once the input has ended, and the word error rate next to the speed. Real-time factors are reported as counters
// (seconds of work per second of audio).
#include "Speicher.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/SndfileDatei.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/LiveTranscriber.h"
#include "recognition/LokalTranscriber.h"
#include "recognition/UploadDatei.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <numeric>
#include <opus.h>
#include <sndfile.h>
#include <thread>

using Uhr = std::chrono::steady_clock;

namespace {
const QString daten = QStringLiteral("/usr/share/pocketsphinx/test/data/");
const QString austen = daten + QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0870.wav");
const QString karte = daten + QStringLiteral("cards/001.wav");

double sekunden(Uhr::time_point von)
{
    return std::chrono::duration<double>(Uhr::now() - von).count();
}
} // namespace

static void BM_ModellLaden(benchmark::State& state)
{
    for (auto _ : state) {
        GeraeteErkennung erkennung {
            std::make_shared<PocketSphinxModelle>()}; // a fresh one loads the model on first use
        LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
        auto beginn = Uhr::now();
        QCoro::waitFor(transcriber.transcribe(karte));
        const double mitLaden = sekunden(beginn);
        beginn = Uhr::now();
        QCoro::waitFor(transcriber.transcribe(karte));
        state.SetIterationTime(std::max(0.0, mitLaden - sekunden(beginn)));
    }
}
BENCHMARK(BM_ModellLaden)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first dictation after start (or after a long pause): the model starts loading when the
// key goes down and the user speaks for `ms` milliseconds. Its extra time over a later
// dictation should be near zero.
static void BM_ErstesDiktatLadenBeiTaste(benchmark::State& state)
{
    for (auto _ : state) {
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
        erkennung.vorladen(LokalTranscriber::locale(QStringLiteral("en")));
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
        auto beginn = Uhr::now();
        QCoro::waitFor(transcriber.transcribe(karte));
        const double erstes = sekunden(beginn);
        beginn = Uhr::now();
        QCoro::waitFor(transcriber.transcribe(karte));
        state.SetIterationTime(std::max(0.0, erstes - sekunden(beginn)));
    }
}
BENCHMARK(BM_ErstesDiktatLadenBeiTaste)
    ->Arg(500)
    ->Arg(1500)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// This process's memory (PSS) with nothing loaded, with the model after a dictation, and once
// the model has rested for the keep time (here 1 s) and was freed.
static void BM_SpeicherDesModells(benchmark::State& state)
{
    for (auto _ : state) {
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>(), std::chrono::seconds(1)};
        const double vorher = pssMiB();
        LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
        QCoro::waitFor(transcriber.transcribe(karte));
        const double geladen = pssMiB();
        const auto beginn = Uhr::now();
        while (erkennung.belegung().geladen > 0 && sekunden(beginn) < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.counters["PSS_vorher_MiB"] = vorher;
        state.counters["PSS_geladen_MiB"] = geladen;
        state.counters["PSS_danach_MiB"] = pssMiB();
    }
}
BENCHMARK(BM_SpeicherDesModells)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_DateiEchtzeitfaktor(benchmark::State& state)
{
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
    QCoro::waitFor(transcriber.transcribe(karte));
    const double dauer = double(SndfileDatei::lesen(austen)->frames()) / 16000.0;
    double arbeit = 0;
    for (auto _ : state) {
        const auto beginn = Uhr::now();
        QCoro::waitFor(transcriber.transcribe(austen));
        arbeit += sekunden(beginn);
    }
    state.counters["echtzeitfaktor"] = arbeit / (dauer * double(state.iterations()));
}
BENCHMARK(BM_DateiEchtzeitfaktor)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_LiveEchtzeitfaktorUndNachlauf(benchmark::State& state)
{
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    LokalTranscriber(erkennung, QStringLiteral("en")); // nothing loaded yet
    const auto audio = SndfileDatei::lesen(austen);
    const double dauer = double(audio->frames()) / audio->format.sampleRate;
    double arbeit = 0;
    double nachlauf = 0;
    for (auto _ : state) {
        const auto beginn = Uhr::now();
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        for (qsizetype i = 0; i < audio->frames(); i += 4096) {
            const qsizetype n = std::min<qsizetype>(4096, audio->frames() - i);
            live.append(AudioBufferKopie {
                audio->format, std::vector<float>(audio->samples.begin() + i, audio->samples.begin() + i + n)});
        }
        const auto ende = Uhr::now();
        QCoro::waitFor(live.finish());
        arbeit += sekunden(beginn);
        nachlauf += sekunden(ende);
    }
    state.counters["echtzeitfaktor"] = arbeit / (dauer * double(state.iterations()));
    state.counters["nachlauf_s"] = nachlauf / double(state.iterations());
}
BENCHMARK(BM_LiveEchtzeitfaktorUndNachlauf)->Iterations(3)->Unit(benchmark::kMillisecond);

// The delay a user notices: the input ends after the recogniser has kept up with speech.
// Argument 0: the first dictation after start (a fresh decoder); 1: any later one.
static void BM_LiveFinaleNachEnde(benchmark::State& state)
{
    const auto audio = SndfileDatei::lesen(austen);
    const auto sprechen = [&](GeraeteErkennung& erkennung, bool echtzeit) {
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        for (qsizetype i = 0; i < audio->frames(); i += 4096) {
            const qsizetype n = std::min<qsizetype>(4096, audio->frames() - i);
            live.append(AudioBufferKopie {
                audio->format, std::vector<float>(audio->samples.begin() + i, audio->samples.begin() + i + n)});
            if (echtzeit)
                std::this_thread::sleep_for(
                    std::chrono::microseconds(qint64(1e6 * double(n) / audio->format.sampleRate)));
        }
        const auto ende = Uhr::now();
        QCoro::waitFor(live.finish());
        return sekunden(ende);
    };
    std::unique_ptr<GeraeteErkennung> geteilt;
    if (state.range(0) == 1) {
        geteilt = std::make_unique<GeraeteErkennung>(std::make_shared<PocketSphinxModelle>());
        sprechen(*geteilt, false);
    }
    for (auto _ : state) {
        if (state.range(0) == 0) {
            GeraeteErkennung frisch {std::make_shared<PocketSphinxModelle>()};
            sprechen(frisch, false); // loads the model outside the measured dictation
            GeraeteErkennung kalt {std::make_shared<PocketSphinxModelle>()};
            state.SetIterationTime(sprechen(kalt, true));
        } else {
            state.SetIterationTime(sprechen(*geteilt, true));
        }
    }
}
BENCHMARK(BM_LiveFinaleNachEnde)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

namespace {

// The shipped recordings that come with transcripts: read sentences and card names.
struct Aufnahme {
    QString pfad;
    QStringList woerter;
};

QStringList woerter(const QString& text)
{
    QStringList w;
    for (QString wort : text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        wort.remove(QRegularExpression(QStringLiteral("[^a-z']")));
        if (!wort.isEmpty() && wort != QStringLiteral("s"))
            w << wort;
    }
    return w;
}

QList<Aufnahme> mitMitschrift()
{
    QList<Aufnahme> alle;
    for (const auto& [ordner, liste] : {std::pair {QStringLiteral("librivox/"), QStringLiteral("transcription")},
             std::pair {QStringLiteral("cards/"), QStringLiteral("cards.transcription")}}) {
        QFile datei(daten + ordner + liste);
        if (!datei.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& zeile : datei.readAll().split('\n')) {
            const QString z = QString::fromUtf8(zeile);
            const qsizetype auf = z.lastIndexOf(QLatin1Char('('));
            if (auf < 0)
                continue;
            const QString id = z.mid(auf + 1, z.lastIndexOf(QLatin1Char(')')) - auf - 1);
            QString satz = z.left(auf);
            satz.remove(QStringLiteral("<s>")).remove(QStringLiteral("</s>"));
            alle.append({daten + ordner + id + QStringLiteral(".wav"), woerter(satz)});
        }
    }
    return alle;
}

// Word-level edit distance: substitutions, insertions and deletions.
int fehler(const QStringList& soll, const QStringList& ist)
{
    std::vector<int> zeile(size_t(ist.size()) + 1);
    std::iota(zeile.begin(), zeile.end(), 0);
    for (qsizetype i = 1; i <= soll.size(); ++i) {
        int diagonal = zeile[0];
        zeile[0] = int(i);
        for (qsizetype j = 1; j <= ist.size(); ++j) {
            const int oben = zeile[size_t(j)];
            zeile[size_t(j)]
                = std::min({oben + 1, zeile[size_t(j) - 1] + 1, diagonal + int(soll[i - 1] != ist[j - 1])});
            diagonal = oben;
        }
    }
    return zeile.back();
}

double prozessCpu()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

// Accuracy next to speed, on every shipped recording with a transcript (about 34 s):
// word error rate in percent, and seconds of work per second of audio, from the clock on
// the wall and from the processor time of the whole process (which a busy machine
// disturbs less). Argument 0: from a file; 1: live, fed as the microphone would.
static void BM_GenauigkeitUndTempo(benchmark::State& state)
{
    const QList<Aufnahme> aufnahmen = mitMitschrift();
    std::vector<AudioBufferKopie> audio;
    double dauer = 0;
    for (const Aufnahme& a : aufnahmen) {
        audio.push_back(*SndfileDatei::lesen(a.pfad));
        dauer += double(audio.back().frames()) / audio.back().format.sampleRate;
    }
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
    QCoro::waitFor(transcriber.transcribe(karte)); // the model is loaded outside the measurement
    const auto erkennen = [&](qsizetype i) -> QString {
        if (state.range(0) == 0)
            return QCoro::waitFor(transcriber.transcribe(aufnahmen[i].pfad)).value_or(QString());
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        const AudioBufferKopie& a = audio[size_t(i)];
        for (qsizetype f = 0; f < a.frames(); f += 4096) {
            const qsizetype n = std::min<qsizetype>(4096, a.frames() - f);
            live.append(AudioBufferKopie {a.format,
                std::vector<float>(
                    a.samples.begin() + f * a.format.channels, a.samples.begin() + (f + n) * a.format.channels)});
        }
        return QCoro::waitFor(live.finish()).value_or(QString());
    };
    int falsch = 0;
    int gesamt = 0;
    double wand = 0;
    double cpu = 0;
    for (auto _ : state) {
        falsch = gesamt = 0;
        for (qsizetype i = 0; i < aufnahmen.size(); ++i) {
            const auto beginn = Uhr::now();
            const double cpuBeginn = prozessCpu();
            const QString text = erkennen(i);
            wand += sekunden(beginn);
            cpu += prozessCpu() - cpuBeginn;
            falsch += fehler(aufnahmen[i].woerter, woerter(text));
            gesamt += int(aufnahmen[i].woerter.size());
        }
    }
    const double runden = double(state.iterations());
    state.counters["wer_prozent"] = 100.0 * falsch / std::max(gesamt, 1);
    state.counters["woerter"] = gesamt;
    state.counters["echtzeitfaktor"] = wand / (dauer * runden);
    state.counters["cpu_echtzeitfaktor"] = cpu / (dauer * runden);
}
BENCHMARK(BM_GenauigkeitUndTempo)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// What the upload as Ogg Opus (about 24 kbit/s) costs in accuracy: the word error rate of
// the recordings with transcripts as they are and after the round trip through Opus, and
// the Opus bytes a second. Goal: at most 4 KB/s, at most 0.5 points more errors.
static void BM_OpusGenauigkeit(benchmark::State& state)
{
    const QList<Aufnahme> aufnahmen = mitMitschrift();
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    PulseAudioSystem audio;
    LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
    QTemporaryDir ordner;
    int falschPcm = 0;
    int falschOpus = 0;
    int gesamt = 0;
    qint64 bytes = 0;
    double dauer = 0;
    for (auto _ : state) {
        falschPcm = falschOpus = gesamt = 0;
        bytes = 0;
        dauer = 0;
        for (const Aufnahme& a : aufnahmen) {
            const UploadDatei::Ergebnis e
                = UploadDatei::umwandeln(audio, erkennung, a.pfad, 25 * 1024 * 1024, UploadDatei::Art::opus);
            const auto original = audio.dateiZumLesen(a.pfad);
            if (e.fehler || !original) {
                state.SkipWithError("Opus nicht erzeugt");
                return;
            }
            const QString ogg = ordner.filePath(QStringLiteral("hoch.ogg"));
            QFile f(ogg);
            if (!f.open(QIODevice::WriteOnly) || f.write(e.daten) != e.daten.size()) {
                state.SkipWithError("Opus nicht geschrieben");
                return;
            }
            f.close();
            bytes += e.daten.size();
            dauer += double((*original)->frames()) / (*original)->format().sampleRate;
            falschPcm += fehler(a.woerter, woerter(QCoro::waitFor(transcriber.transcribe(a.pfad)).value_or(QString())));
            falschOpus += fehler(a.woerter, woerter(QCoro::waitFor(transcriber.transcribe(ogg)).value_or(QString())));
            gesamt += int(a.woerter.size());
        }
    }
    state.counters["wer_pcm_prozent"] = 100.0 * falschPcm / std::max(gesamt, 1);
    state.counters["wer_opus_prozent"] = 100.0 * falschOpus / std::max(gesamt, 1);
    state.counters["woerter"] = gesamt;
    state.counters["opus_bytes_je_s"] = double(bytes) / std::max(dauer, 1.0);
}
BENCHMARK(BM_OpusGenauigkeit)->Iterations(1)->Unit(benchmark::kMillisecond);

// Whether what Opus costs the recogniser here is the bitrate or the codec: the recordings
// through libopus directly (20 ms frames, no Ogg), at 24 and 64 kbit/s, as speech (VOIP) and
// as audio (AUDIO), decoded and recognised again.
static void BM_OpusCodec(benchmark::State& state)
{
    const int anwendung = state.range(0) == 0 ? OPUS_APPLICATION_VOIP : OPUS_APPLICATION_AUDIO;
    const auto bitrate = opus_int32(state.range(1));
    const QList<Aufnahme> aufnahmen = mitMitschrift();
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
    QTemporaryDir ordner;
    const QString wav = ordner.filePath(QStringLiteral("zurueck.wav"));
    int falsch = 0;
    int gesamt = 0;
    qint64 bytes = 0;
    double dauer = 0;
    constexpr int rahmen = 320; // 20 ms at 16 kHz
    for (auto _ : state) {
        falsch = gesamt = 0;
        bytes = 0;
        dauer = 0;
        for (const Aufnahme& a : aufnahmen) {
            SF_INFO info {};
            const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> rein(
                sf_open(a.pfad.toLocal8Bit().constData(), SFM_READ, &info), &sf_close);
            if (!rein || info.channels != 1 || info.samplerate != 16000) {
                state.SkipWithError("Aufnahme nicht 16 kHz mono");
                return;
            }
            std::vector<opus_int16> pcm(size_t((info.frames + rahmen - 1) / rahmen * rahmen));
            sf_readf_short(rein.get(), pcm.data(), info.frames);
            int fehlercode = 0;
            const std::unique_ptr<OpusEncoder, void (*)(OpusEncoder*)> kodierer(
                opus_encoder_create(16000, 1, anwendung, &fehlercode), &opus_encoder_destroy);
            const std::unique_ptr<OpusDecoder, void (*)(OpusDecoder*)> dekodierer(
                opus_decoder_create(16000, 1, &fehlercode), &opus_decoder_destroy);
            opus_encoder_ctl(kodierer.get(), OPUS_SET_BITRATE(bitrate));
            std::vector<opus_int16> zurueck;
            zurueck.reserve(pcm.size());
            for (size_t i = 0; i < pcm.size(); i += rahmen) {
                std::array<unsigned char, 4000> paket {};
                const opus_int32 laenge
                    = opus_encode(kodierer.get(), pcm.data() + i, rahmen, paket.data(), opus_int32(paket.size()));
                if (laenge < 0) {
                    state.SkipWithError("Opus kodiert nicht");
                    return;
                }
                bytes += laenge;
                std::array<opus_int16, rahmen> ausgang {};
                const int frames = opus_decode(dekodierer.get(), paket.data(), laenge, ausgang.data(), rahmen, 0);
                zurueck.insert(zurueck.end(), ausgang.begin(), ausgang.begin() + std::max(frames, 0));
            }
            SF_INFO ausInfo {};
            ausInfo.samplerate = 16000;
            ausInfo.channels = 1;
            ausInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            {
                const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> raus(
                    sf_open(wav.toLocal8Bit().constData(), SFM_WRITE, &ausInfo), &sf_close);
                if (!raus) {
                    state.SkipWithError("WAV nicht geschrieben");
                    return;
                }
                sf_write_short(raus.get(), zurueck.data(), sf_count_t(zurueck.size()));
            }
            dauer += double(info.frames) / info.samplerate;
            falsch += fehler(a.woerter, woerter(QCoro::waitFor(transcriber.transcribe(wav)).value_or(QString())));
            gesamt += int(a.woerter.size());
        }
    }
    state.counters["wer_prozent"] = 100.0 * falsch / std::max(gesamt, 1);
    state.counters["bytes_je_s"] = double(bytes) / std::max(dauer, 1.0);
}
BENCHMARK(BM_OpusCodec)
    ->ArgNames({"audio", "bitrate"})
    ->Args({0, 24000})
    ->Args({1, 24000})
    ->Args({0, 64000})
    ->Args({1, 64000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
