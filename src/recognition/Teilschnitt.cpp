#include "Teilschnitt.h"

#include <algorithm>

Teilschnitt::Teilschnitt(std::int64_t hoechstens, int rate, std::function<void(std::span<const std::int16_t>)> dazu,
    std::function<void()> schnitt)
    : m_hoechstens(std::max<std::int64_t>(hoechstens, rate))
    // A minute at most: long enough to hold a pause, short enough not to halve the part.
    , m_suchbereich(std::min<std::int64_t>(m_hoechstens / 4, std::int64_t(rate) * 60))
    , m_rahmen(std::size_t(rate) * 3 / 10)
    , m_dazu(std::move(dazu))
    , m_schnitt(std::move(schnitt))
{ }

void Teilschnitt::feed(std::span<const std::int16_t> proben)
{
    m_offen.insert(m_offen.end(), proben.begin(), proben.end());
    weiter();
}

void Teilschnitt::weiter()
{
    for (;;) {
        const std::int64_t frei = m_hoechstens - m_suchbereich - m_imTeil;
        if (frei > 0 && !m_offen.empty()) {
            const auto n = std::size_t(std::min<std::int64_t>(frei, std::int64_t(m_offen.size())));
            m_dazu(std::span(m_offen.data(), n));
            m_imTeil += std::int64_t(n);
            m_offen.erase(m_offen.begin(), m_offen.begin() + std::ptrdiff_t(n));
            continue;
        }
        // A part may be exactly as long as allowed: cut only once there is more.
        if (m_imTeil + std::int64_t(m_offen.size()) <= m_hoechstens)
            return;
        const std::size_t bis = std::size_t(m_hoechstens - m_imTeil);
        const std::size_t stelle = std::max<std::size_t>(stillsteStelle(bis), 1);
        m_dazu(std::span(m_offen.data(), stelle));
        m_offen.erase(m_offen.begin(), m_offen.begin() + std::ptrdiff_t(stelle));
        m_imTeil = 0;
        m_schnitt();
    }
}

std::size_t Teilschnitt::stillsteStelle(std::size_t bis) const
{
    bis = std::min(bis, m_offen.size());
    if (bis <= m_rahmen)
        return bis;
    // The energy of a sliding window. Pauses are about equally quiet: of those the latest,
    // so that the part is as long as it may be.
    std::vector<std::int64_t> energie(bis - m_rahmen + 1);
    std::int64_t summe = 0;
    for (std::size_t i = 0; i < m_rahmen; ++i)
        summe += std::int64_t(m_offen[i]) * m_offen[i];
    energie[0] = summe;
    for (std::size_t anfang = 1; anfang < energie.size(); ++anfang) {
        const std::int64_t raus = m_offen[anfang - 1];
        const std::int64_t rein = m_offen[anfang + m_rahmen - 1];
        summe += rein * rein - raus * raus;
        energie[anfang] = summe;
    }
    const std::int64_t kleinste = *std::min_element(energie.begin(), energie.end());
    // Twice the quietest, and a floor for digital silence (a level of about −70 dBFS).
    const std::int64_t still = 2 * kleinste + std::int64_t(m_rahmen) * 100;
    std::size_t beste = 0;
    for (std::size_t anfang = energie.size(); anfang-- > 0;)
        if (energie[anfang] <= still) {
            beste = anfang;
            break;
        }
    return beste + m_rahmen / 2;
}

void Teilschnitt::ende()
{
    if (!m_offen.empty())
        m_dazu(std::span(m_offen.data(), m_offen.size()));
    m_offen.clear();
    m_imTeil = 0;
}
