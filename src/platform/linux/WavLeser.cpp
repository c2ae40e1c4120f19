/*
 * Reads a sound file through libsndfile as interleaved float, in pieces that share one buffer.
 * oeffnen checks the header and then hands the open handle to the object, whose destructor closes
 * it.
 */
#include "WavLeser.h"

#include <QFile>

std::expected<std::unique_ptr<WavLeser>, Fehler> WavLeser::oeffnen(const QString& pfad)
{
    SF_INFO info {};
    SNDFILE* datei = sf_open(QFile::encodeName(pfad).constData(), SFM_READ, &info);
    if (!datei)
        return std::unexpected(Fehler(QStringLiteral("Die Aufnahme %1 ließ sich nicht lesen: %2")
                                          .arg(pfad, QString::fromLocal8Bit(sf_strerror(nullptr)))));
    if (info.samplerate <= 0 || info.samplerate > maxRate || info.channels <= 0 || info.channels > maxKanaele
        || info.frames < 0) {
        // No WavLeser owns the handle yet.
        sf_close(datei);
        return std::unexpected(Fehler(QStringLiteral("Aufnahme ohne gültiges Format")));
    }
    return std::unique_ptr<WavLeser>(
        new WavLeser(datei, AudioFormat {double(info.samplerate), info.channels}, qint64(info.frames)));
}

// Room for one second of all channels: 48000 Hz in stereo makes 96000 floats.
WavLeser::WavLeser(SNDFILE* datei, AudioFormat format, qint64 frames)
    : m_datei(datei)
    , m_format(format)
    , m_frames(frames)
    , m_stueck(size_t(format.sampleRate) * size_t(format.channels))
{ }

WavLeser::~WavLeser()
{
    sf_close(m_datei);
}

AudioBuffer WavLeser::naechstes()
{
    const auto rate = sf_count_t(m_format.sampleRate);
    // Counts frames, not floats, so a request for rate frames fills m_stueck exactly.
    const sf_count_t n = sf_readf_float(m_datei, m_stueck.data(), rate);
    return AudioBuffer {m_format, m_stueck.data(), qsizetype(std::max<sf_count_t>(n, 0))};
}
