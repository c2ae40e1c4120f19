/*
 * Writes recordings to WAV files through libsndfile and reads whole sound files back into memory.
 * oeffnen creates the file and fixes its sample type, write then appends buffers in the order they
 * come, mixing them to mono first where the file wants that, and the destructor closes the file.
 * Reading needs no object: lesen opens, reads and closes in one call.
 */
#include "SndfileDatei.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::expected<std::unique_ptr<AudioDatei>, Fehler> SndfileDatei::oeffnen(
    const QString& pfad, const AudioFormat& format, AudioDateiArt art)
{
    const bool mono = art == AudioDateiArt::pcm16Mono;
    SF_INFO info {};
    info.samplerate = int(format.sampleRate);
    // Only the file becomes mono. The object keeps the caller's format, so for a stereo source
    // format() still says two channels and write expects stereo buffers.
    info.channels = mono ? 1 : format.channels;
    info.format = SF_FORMAT_WAV | (mono ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    // Created for the user alone from the start, not opened up and then narrowed.
    const int fd = ::open(QFile::encodeName(pfad).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(Fehler(QStringLiteral("Die Aufnahmedatei %1 ließ sich nicht anlegen: %2")
                                          .arg(pfad, QString::fromLocal8Bit(strerror(errno)))));
    // A file that existed keeps its mode through O_CREAT; narrow it too.
    fchmod(fd, 0600);
    // SF_TRUE hands the descriptor over to libsndfile, so sf_close closes it as well and nothing
    // here may close it again.
    SNDFILE* datei = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!datei)
        return std::unexpected(Fehler(QStringLiteral("Die Aufnahmedatei %1 ließ sich nicht anlegen: %2")
                                          .arg(pfad, QString::fromLocal8Bit(sf_strerror(nullptr)))));
    sf_command(datei, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // A loud peak is cut off rather than wrapped round into a crack.
    sf_command(datei, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::unique_ptr<AudioDatei>(new SndfileDatei(datei, format, art));
}

std::expected<AudioBufferKopie, Fehler> SndfileDatei::lesen(const QString& pfad)
{
    SF_INFO info {};
    SNDFILE* datei = sf_open(QFile::encodeName(pfad).constData(), SFM_READ, &info);
    if (!datei)
        return std::unexpected(Fehler(QStringLiteral("Die Audiodatei %1 ließ sich nicht lesen: %2")
                                          .arg(pfad, QString::fromLocal8Bit(sf_strerror(nullptr)))));
    // Frames count once for all channels, samples per channel: 48000 stereo frames need 96000
    // floats.
    AudioBufferKopie inhalt {
        {double(info.samplerate), info.channels}, std::vector<float>(size_t(info.frames * info.channels))};
    sf_readf_float(datei, inhalt.samples.data(), info.frames);
    sf_close(datei);
    return inhalt;
}

SndfileDatei::SndfileDatei(SNDFILE* datei, AudioFormat format, AudioDateiArt art)
    : m_datei(datei)
    , m_format(format)
    , m_art(art)
{ }

SndfileDatei::~SndfileDatei()
{
    // Closing also writes out what libsndfile still holds back and completes the header.
    sf_close(m_datei);
}

std::expected<void, Fehler> SndfileDatei::write(const AudioBuffer& buffer)
{
    // The channel count must match because the samples are interleaved; a wrong one would shift
    // every frame after the first. The sample rate is not compared.
    if (buffer.format.channels != m_format.channels || !buffer.samples)
        return std::unexpected(Fehler(QStringLiteral("Puffer mit %1 Kanälen passt nicht in eine Datei mit %2 Kanälen")
                                          .arg(buffer.format.channels)
                                          .arg(m_format.channels)));
    const float* proben = buffer.samples;
    // Each frame becomes the average of its channels: 0.5 and -0.1 give 0.2. Averaging instead of
    // adding keeps the mix within the range of the input. A source that is mono already is written
    // straight from the caller's buffer.
    if (m_art == AudioDateiArt::pcm16Mono && m_format.channels > 1) {
        const int kanaele = m_format.channels;
        m_mono.resize(size_t(buffer.frames));
        for (qsizetype i = 0; i < buffer.frames; ++i) {
            float summe = 0;
            for (int k = 0; k < kanaele; ++k)
                summe += buffer.samples[i * kanaele + k];
            m_mono[size_t(i)] = summe / float(kanaele);
        }
        proben = m_mono.data();
    }
    const sf_count_t geschrieben = sf_writef_float(m_datei, proben, buffer.frames);
    // Counted before the check, so length() includes the frames of a write that broke off partway.
    // These are frames, whatever the number of channels.
    m_frames += geschrieben;
    if (geschrieben != buffer.frames)
        return std::unexpected(Fehler(QString::fromLocal8Bit(sf_strerror(m_datei))));
    return {};
}
