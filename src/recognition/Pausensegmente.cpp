/*
 * Passes samples to the decoder and compares its speech flag with that of the previous call: the
 * change from speech to silence closes a stretch and begins the next. ende() closes the last one
 * without beginning another.
 */
#include "Pausensegmente.h"

Pausensegmente::Pausensegmente(Dekoder& dekoder, std::function<void(ErkennungsErgebnis)> ergebnisse)
    : m_dekoder(dekoder)
    , m_ergebnisse(std::move(ergebnisse))
{
    m_dekoder.anfangen();
}

void Pausensegmente::feed(const std::int16_t* proben, size_t n)
{
    // Kept from the start, silence included, until a first final has made the decoder warm.
    if (!m_dekoder.warm)
        m_abschnitt.insert(m_abschnitt.end(), proben, proben + n);
    m_dekoder.hoeren(proben, n);
    const bool sprache = m_dekoder.sprichtGerade();
    if (m_sprache && !sprache) {
        abschliessen();
        m_dekoder.anfangen();
    } else if (sprache) {
        const QString text = m_dekoder.hypothese();
        if (text != m_vorlaeufig && !text.isEmpty()) {
            m_vorlaeufig = text;
            m_ergebnisse({text, false});
        }
    }
    m_sprache = sprache;
}

void Pausensegmente::abschliessen()
{
    m_dekoder.beenden();
    // A stretch without speech reports nothing and leaves the decoder cold.
    const bool gesprochen = m_sprache || !m_vorlaeufig.isEmpty();
    if (gesprochen && !m_dekoder.warm && !m_abschnitt.empty()) {
        m_dekoder.anfangen();
        m_dekoder.hoeren(m_abschnitt.data(), m_abschnitt.size(), true);
        m_dekoder.beenden();
    }
    const QString text = m_dekoder.hypothese().trimmed();
    // Finals are joined without a separator; each brings its own.
    if (gesprochen) {
        // Reported even when empty, so that the volatile text is replaced.
        m_ergebnisse({text.isEmpty() ? QString() : text + QLatin1Char(' '), true});
        m_dekoder.warm = true;
    }
    m_vorlaeufig.clear();
    m_abschnitt.clear();
}
