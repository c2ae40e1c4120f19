#include "OpusKodierer.h"

#include <algorithm>
#include <cstring>

namespace {

Fehler fehler(SNDFILE* datei)
{
    return Fehler(QStringLiteral("Ogg Opus ließ sich nicht schreiben: %1").arg(QString::fromUtf8(sf_strerror(datei))));
}

} // namespace

std::expected<std::unique_ptr<AudioKodierer>, Fehler> OpusKodierer::oeffnen(int rate, int bitrate)
{
    std::unique_ptr<OpusKodierer> k(new OpusKodierer);
    SF_VIRTUAL_IO io {&laenge, &suchen, &lesen, &schreibenRoh, &stelle};
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    k->m_datei = sf_open_virtual(&io, SFM_WRITE, &info, k.get());
    if (!k->m_datei)
        return std::unexpected(fehler(nullptr));
    // libsndfile sets the Opus bitrate through the compression level: 0 is its highest
    // (256 kbit/s a channel), 1 its lowest (6 kbit/s), linear between.
    double stufe = std::clamp((256000.0 - bitrate) / (256000.0 - 6000.0), 0.0, 1.0);
    sf_command(k->m_datei, SFC_SET_COMPRESSION_LEVEL, &stufe, sizeof(stufe));
    return std::unique_ptr<AudioKodierer>(std::move(k));
}

OpusKodierer::~OpusKodierer()
{
    if (m_datei)
        sf_close(m_datei);
}

std::expected<void, Fehler> OpusKodierer::schreiben(const std::vector<std::int16_t>& proben)
{
    if (!m_datei)
        return std::unexpected(Fehler(QStringLiteral("Ogg Opus ist schon abgeschlossen")));
    if (sf_write_short(m_datei, proben.data(), sf_count_t(proben.size())) != sf_count_t(proben.size()))
        return std::unexpected(fehler(m_datei));
    return {};
}

std::expected<QByteArray, Fehler> OpusKodierer::beenden()
{
    if (!m_datei)
        return std::unexpected(Fehler(QStringLiteral("Ogg Opus ist schon abgeschlossen")));
    const int ergebnis = sf_close(std::exchange(m_datei, nullptr));
    if (ergebnis != 0)
        return std::unexpected(Fehler(QStringLiteral("Ogg Opus ließ sich nicht abschließen: %1")
                                          .arg(QString::fromUtf8(sf_error_number(ergebnis)))));
    return m_daten;
}

sf_count_t OpusKodierer::laenge(void* selbst)
{
    return static_cast<OpusKodierer*>(selbst)->m_daten.size();
}

sf_count_t OpusKodierer::suchen(sf_count_t stelle, int woher, void* selbst)
{
    auto* k = static_cast<OpusKodierer*>(selbst);
    const qint64 basis = woher == SEEK_CUR ? k->m_stelle : woher == SEEK_END ? k->m_daten.size() : 0;
    k->m_stelle = std::clamp<qint64>(basis + stelle, 0, k->m_daten.size());
    return k->m_stelle;
}

sf_count_t OpusKodierer::lesen(void* ziel, sf_count_t anzahl, void* selbst)
{
    auto* k = static_cast<OpusKodierer*>(selbst);
    const qint64 n = std::clamp<qint64>(k->m_daten.size() - k->m_stelle, 0, anzahl);
    std::memcpy(ziel, k->m_daten.constData() + k->m_stelle, size_t(n));
    k->m_stelle += n;
    return n;
}

sf_count_t OpusKodierer::schreibenRoh(const void* quelle, sf_count_t anzahl, void* selbst)
{
    auto* k = static_cast<OpusKodierer*>(selbst);
    const qint64 ende = k->m_stelle + anzahl;
    if (ende > k->m_daten.size())
        k->m_daten.resize(ende);
    std::memcpy(k->m_daten.data() + k->m_stelle, quelle, size_t(anzahl));
    k->m_stelle = ende;
    return anzahl;
}

sf_count_t OpusKodierer::stelle(void* selbst)
{
    return static_cast<OpusKodierer*>(selbst)->m_stelle;
}
