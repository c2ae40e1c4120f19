/*
 * Encodes mono 16-bit samples to Opus and packs them into an Ogg stream held in m_daten. oeffnen()
 * sets up encoder and stream and writes both header pages; schreiben() then cuts the input into 20
 * ms frames for paket(), and seitenAbholen() moves finished pages to m_daten. beenden() pads the
 * rest, marks the end and returns the bytes; after it, schreiben() and beenden() only return an
 * error. Input is counted at its own rate, positions in the file at 48 kHz.
 */
#include "OpusKodierer.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <array>

namespace {

Fehler fehler(int code)
{
    return Fehler(QStringLiteral("Ogg Opus ließ sich nicht schreiben: %1").arg(QString::fromUtf8(opus_strerror(code))));
}

// A fifth of the encoder's effort: the file grows by about 4 %, encoding 10 s of speech
// takes about 12 ms instead of 120 – time the user waits for after the key goes up.
constexpr int aufwand = 2;
constexpr qint64 granuleRate = 48000; // Ogg Opus counts at 48 kHz, whatever the input

void le16(QByteArray& b, quint16 wert)
{
    b.append(char(wert & 0xff)).append(char(wert >> 8));
}

void le32(QByteArray& b, quint32 wert)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((wert >> (8 * i)) & 0xff));
}

} // namespace

std::expected<std::unique_ptr<AudioKodierer>, Fehler> OpusKodierer::oeffnen(int rate, int bitrate)
{
    // Owned from the start, so each early return below cleans up through the destructor.
    std::unique_ptr<OpusKodierer> k(new OpusKodierer);
    int code = OPUS_OK;
    k->m_kodierer = opus_encoder_create(rate, 1, OPUS_APPLICATION_AUDIO, &code);
    if (!k->m_kodierer)
        return std::unexpected(fehler(code));
    opus_int32 vorlauf = 0;
    // All three calls run, in this order, before the loop looks at the first result.
    for (const int ergebnis : {opus_encoder_ctl(k->m_kodierer, OPUS_SET_BITRATE(bitrate)),
             opus_encoder_ctl(k->m_kodierer, OPUS_SET_COMPLEXITY(aufwand)),
             opus_encoder_ctl(k->m_kodierer, OPUS_GET_LOOKAHEAD(&vorlauf))})
        if (ergebnis != OPUS_OK)
            return std::unexpected(fehler(ergebnis));
    k->m_rate = rate;
    k->m_rahmen = rate / 50;
    // From the input rate to 48 kHz: at 16 kHz the factor is 3, so a lookahead of 104 samples
    // becomes 312. The division is exact for the rates the encoder accepts.
    k->m_vorlauf = int(vorlauf * (granuleRate / rate));
    // The random number is the stream's serial, masked so that it is never negative as an int.
    if (ogg_stream_init(&k->m_strom, int(QRandomGenerator::global()->generate() & 0x7fffffff)) != 0)
        return std::unexpected(Fehler(QStringLiteral("Ogg Opus ließ sich nicht schreiben: kein Speicher")));
    k->m_stromOffen = true;

    // The identification header and the comment header, each on a page of its own.
    QByteArray kopf("OpusHead");
    kopf.append(char(1)).append(char(1)); // version, channels
    le16(kopf, quint16(k->m_vorlauf));
    le32(kopf, quint32(rate));
    le16(kopf, 0); // output gain
    kopf.append(char(0)); // mapping family: mono or stereo
    QByteArray tags("OpusTags");
    const QByteArray hersteller = opus_get_version_string();
    le32(tags, quint32(hersteller.size()));
    tags.append(hersteller);
    le32(tags, 0); // no comments
    // The fields after the size are start of stream, end of stream, granule position and packet
    // number. Audio packets therefore count on from 2.
    ogg_packet kopfPaket {reinterpret_cast<unsigned char*>(kopf.data()), long(kopf.size()), 1, 0, 0, 0};
    ogg_packet tagsPaket {reinterpret_cast<unsigned char*>(tags.data()), long(tags.size()), 0, 0, 0, 1};
    ogg_stream_packetin(&k->m_strom, &kopfPaket);
    k->seitenAbholen(true);
    ogg_stream_packetin(&k->m_strom, &tagsPaket);
    k->seitenAbholen(true);
    return std::unique_ptr<AudioKodierer>(std::move(k));
}

OpusKodierer::~OpusKodierer()
{
    if (m_kodierer)
        opus_encoder_destroy(m_kodierer);
    if (m_stromOffen)
        ogg_stream_clear(&m_strom);
}

void OpusKodierer::seitenAbholen(bool alle)
{
    ogg_page seite;
    // Flushing empties the stream even into a short page, while pageout waits until a page is full
    // enough. The page points into the stream's own memory and is copied before the next call.
    while (alle ? ogg_stream_flush(&m_strom, &seite) : ogg_stream_pageout(&m_strom, &seite)) {
        m_daten.append(reinterpret_cast<const char*>(seite.header), seite.header_len);
        m_daten.append(reinterpret_cast<const char*>(seite.body), seite.body_len);
    }
}

std::expected<void, Fehler> OpusKodierer::paket(const opus_int16* rahmen, bool letztes)
{
    std::array<unsigned char, 4000> daten {};
    const opus_int32 laenge = opus_encode(m_kodierer, rahmen, m_rahmen, daten.data(), opus_int32(daten.size()));
    if (laenge < 0)
        return std::unexpected(fehler(laenge));
    ++m_pakete;
    // The end trims what the last frame has beyond the input.
    const qint64 granule
        = letztes ? m_vorlauf + m_eingang * (granuleRate / m_rate) : m_pakete * m_rahmen * (granuleRate / m_rate);
    ogg_packet p {daten.data(), laenge, 0, letztes ? 1 : 0, granule, m_pakete + 1};
    ogg_stream_packetin(&m_strom, &p);
    seitenAbholen(letztes);
    return {};
}

std::expected<void, Fehler> OpusKodierer::schreiben(const std::vector<std::int16_t>& proben)
{
    if (!m_kodierer)
        return std::unexpected(Fehler(QStringLiteral("Ogg Opus ist schon abgeschlossen")));
    m_rest.insert(m_rest.end(), proben.begin(), proben.end());
    // Counts real samples only, never the padding, since the end position is derived from it.
    m_eingang += qint64(proben.size());
    size_t anfang = 0;
    // At 16 kHz a frame has 320 samples: 700 make two frames, and 60 wait in m_rest.
    for (; anfang + size_t(m_rahmen) <= m_rest.size(); anfang += size_t(m_rahmen))
        if (auto ok = paket(m_rest.data() + anfang, false); !ok)
            return ok;
    m_rest.erase(m_rest.begin(), m_rest.begin() + std::ptrdiff_t(anfang));
    return {};
}

std::expected<QByteArray, Fehler> OpusKodierer::beenden()
{
    if (!m_kodierer)
        return std::unexpected(Fehler(QStringLiteral("Ogg Opus ist schon abgeschlossen")));
    // Frames of silence until the decoder has put out all of the input past its start.
    const qint64 ziel = m_vorlauf + m_eingang * (granuleRate / m_rate);
    std::expected<void, Fehler> ok;
    // Runs at least once, so even empty input gets a packet marked as the last. With 700 samples
    // at 16 kHz and a m_vorlauf of 312, `ziel` is 312 + 2100 = 2412; two packets reach 1920, the
    // third 2880, so it is the last and carries 2412 as its position. With 620 samples, `ziel` is
    // 2172 and a further frame of pure silence is needed after the padded one.
    do {
        m_rest.resize(size_t(m_rahmen), 0);
        const bool letztes = (m_pakete + 1) * m_rahmen * (granuleRate / m_rate) >= ziel;
        ok = paket(m_rest.data(), letztes);
        m_rest.assign(size_t(m_rahmen), 0);
        if (letztes)
            break;
    } while (ok);
    // The null pointer marks the encoder as finished, after a failure too, and keeps the
    // destructor from destroying it again.
    opus_encoder_destroy(std::exchange(m_kodierer, nullptr));
    if (!ok)
        return std::unexpected(ok.error());
    return m_daten;
}
