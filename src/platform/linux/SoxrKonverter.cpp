/*
 * Turns float buffers of any channel count into 16-bit mono at another sample rate, by averaging
 * the channels and passing the result to a soxr resampler. The resampler carries its filter state
 * from one buffer to the next, so convert must be given the pieces of one recording in order, and
 * its output lags behind the input. rest fetches what is still held back and ends the stream, so
 * it comes last.
 */
#include "SoxrKonverter.h"

#include <cmath>

namespace {

// The first channels of `nach` get the average of all input channels.
void abmischen(const float* proben, qsizetype frames, int kanaele, std::vector<float>& mono)
{
    // The caller's vector is reused, so buffers of similar size cause no new allocation.
    mono.resize(size_t(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        float summe = 0;
        for (int k = 0; k < kanaele; ++k)
            summe += proben[i * kanaele + k];
        mono[size_t(i)] = summe / float(kanaele);
    }
}

// Dither noise in the silences confuses the recogniser's speech detection.
soxr_io_spec_t ohneDither()
{
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    return io;
}

soxr_t neu(const AudioFormat& von, const AudioFormat& nach, soxr_error_t& fehler)
{
    const soxr_io_spec_t io = ohneDither();
    const soxr_quality_spec_t qualitaet = soxr_quality_spec(SOXR_MQ, 0);
    // One channel, because the mixing down happens before the resampler sees the samples.
    return soxr_create(von.sampleRate, nach.sampleRate, 1, &fehler, &io, &qualitaet, nullptr);
}

} // namespace

std::unique_ptr<AudioKonverter> SoxrKonverter::erstellen(const AudioFormat& von, const AudioFormat& nach)
{
    return fuerDatei(von, nach);
}

std::unique_ptr<SoxrKonverter> SoxrKonverter::fuerDatei(const AudioFormat& von, const AudioFormat& nach)
{
    // Written as "not greater than zero" so that a NaN rate is refused too. The target must be
    // mono, as nothing here can produce more channels.
    if (!(von.sampleRate > 0) || von.channels <= 0 || !(nach.sampleRate > 0) || nach.channels != 1)
        return nullptr;
    soxr_error_t fehler = nullptr;
    soxr_t soxr = neu(von, nach, fehler);
    if (fehler || !soxr)
        return nullptr;
    return std::unique_ptr<SoxrKonverter>(new SoxrKonverter(soxr, von, nach));
}

// Passing no input tells soxr that the recording is over; it is then asked again until nothing
// more comes. With 5000 samples left the rounds give 4096, 904 and 0.
std::expected<std::vector<std::int16_t>, Fehler> SoxrKonverter::rest()
{
    std::vector<std::int16_t> aus;
    std::vector<std::int16_t> stueck(4096);
    for (;;) {
        size_t geschrieben = 0;
        if (const soxr_error_t fehler
            = soxr_process(m_soxr, nullptr, 0, nullptr, stueck.data(), stueck.size(), &geschrieben))
            return std::unexpected(Fehler(QString::fromUtf8(fehler)));
        if (geschrieben == 0)
            return aus;
        aus.insert(aus.end(), stueck.begin(), stueck.begin() + qsizetype(geschrieben));
    }
}

SoxrKonverter::SoxrKonverter(soxr_t soxr, AudioFormat von, AudioFormat nach)
    : m_soxr(soxr)
    , m_von(von)
    , m_nach(nach)
{ }

SoxrKonverter::~SoxrKonverter()
{
    soxr_delete(m_soxr);
}

std::expected<std::vector<std::int16_t>, Fehler> SoxrKonverter::convert(const AudioBuffer& buffer)
{
    // The resampler was set up for one rate and the mixing for one channel count, so a buffer in
    // another format is refused, not adapted to.
    if (buffer.format != m_von || !buffer.samples)
        return std::unexpected(Fehler(QStringLiteral("Puffer im Format %1 Hz/%2 Kanäle statt %3 Hz/%4 Kanäle")
                                          .arg(buffer.format.sampleRate)
                                          .arg(buffer.format.channels)
                                          .arg(m_von.sampleRate)
                                          .arg(m_von.channels)));
    abmischen(buffer.samples, buffer.frames, m_von.channels, m_mono);
    // Room for this buffer's share plus a reserve for samples held back from earlier calls: 480
    // frames from 48 kHz to 16 kHz give 160 + 1024 = 1184.
    std::vector<std::int16_t> aus(
        size_t(std::ceil(double(buffer.frames) * m_nach.sampleRate / m_von.sampleRate)) + 1024);
    size_t gelesen = 0;
    size_t geschrieben = 0;
    if (const soxr_error_t fehler
        = soxr_process(m_soxr, m_mono.data(), m_mono.size(), &gelesen, aus.data(), aus.size(), &geschrieben))
        return std::unexpected(Fehler(QString::fromUtf8(fehler)));
    // Cut to what really came out. That can be nothing while the filter is still filling, so an
    // empty result is no error.
    aus.resize(geschrieben);
    return aus;
}
