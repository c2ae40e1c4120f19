/*
 * Keeps decoders in memory between uses. A decoder leaves through nehmen(), comes back through
 * ablegen() and is destroyed by the aufraeumen() thread once it has rested too long. m_mutex
 * guards the lists, the loading marks and the counters, while loading and freeing run without it.
 * One condition variable serves both the callers waiting for a load and the cleanup thread, so
 * changes are announced with notify_all().
 */
#include "Modellvorrat.h"

#include "platform/Arbeiter.h"
#include "platform/Log.h"

#include <malloc.h>
#include <optional>

Modellvorrat::~Modellvorrat()
{
    {
        // Set under the mutex: the cleanup thread holds it from its check of m_ende until it
        // waits, so the wake-up below cannot fall in between and get lost.
        std::lock_guard sperre(m_mutex);
        m_ende = true;
    }
    m_geaendert.notify_all();
    m_aufraeumer.join();
}

std::unique_ptr<Dekoder> Modellvorrat::nehmen(const QString& locale)
{
    std::unique_lock sperre(m_mutex);
    // A load that fails also ends the wait; this caller then finds nothing free and tries a load
    // itself.
    m_geaendert.wait(sperre, [&] { return !m_frei[locale].empty() || !m_laedt.contains(locale); });
    if (auto& frei = m_frei[locale]; !frei.empty()) {
        // Taken from the back, the one returned last, so that the older ones go on resting and
        // reach their keep time.
        auto d = std::move(frei.back().dekoder);
        frei.pop_back();
        ++m_vergeben;
        return d;
    }
    // laden() locks the same mutex, which is not recursive.
    sperre.unlock();
    auto d = laden(locale);
    sperre.lock();
    if (d)
        ++m_vergeben;
    return d;
}

void Modellvorrat::vorbereiten(const QString& locale, std::shared_ptr<Modellvorrat> selbst)
{
    {
        std::lock_guard sperre(m_mutex);
        if (!m_frei[locale].empty() || m_laedt.contains(locale))
            return;
        // Marked before the thread starts, so that a nehmen() right after this call waits for the
        // load instead of starting another.
        m_laedt.insert(locale);
    }
    // Loading takes a good part of a second: never on the calling (GUI) thread.
    std::thread([selbst = std::move(selbst), locale, anmeldung = std::make_shared<Arbeiter::Anmeldung>()]() mutable {
        selbst->ladenFertig(locale, true);
        anmeldung.reset();
    }).detach();
}

Modellvorrat::Belegung Modellvorrat::belegung()
{
    std::lock_guard sperre(m_mutex);
    int frei = 0;
    for (const auto& [locale, liste] : m_frei)
        frei += int(liste.size());
    // One free, two handed out and one being freed make four loaded.
    return {frei + m_vergeben + m_inFreigabe, frei, m_ladungen};
}

void Modellvorrat::ablegen(const QString& locale, std::unique_ptr<Dekoder> dekoder, bool warVergeben)
{
    {
        std::lock_guard sperre(m_mutex);
        if (dekoder) {
            m_frei[locale].push_back({std::move(dekoder), std::chrono::steady_clock::now()});
            m_vergeben -= warVergeben ? 1 : 0;
        }
    }
    m_geaendert.notify_all();
}

std::unique_ptr<Dekoder> Modellvorrat::laden(const QString& locale)
{
    {
        std::lock_guard sperre(m_mutex);
        m_laedt.insert(locale);
    }
    return ladenFertig(locale, false);
}

std::unique_ptr<Dekoder> Modellvorrat::ladenFertig(const QString& locale, bool ablegen)
{
    std::unique_ptr<Dekoder> d = m_modelle->laden(locale);
    {
        std::lock_guard sperre(m_mutex);
        m_laedt.remove(locale);
        m_ladungen += d ? 1 : 0;
        // The decoder moves into the list here, so the caller gets a null pointer back in this
        // case.
        if (ablegen && d)
            m_frei[locale].push_back({std::move(d), std::chrono::steady_clock::now()});
    }
    m_geaendert.notify_all();
    return d;
}

void Modellvorrat::aufraeumen()
{
    std::unique_lock sperre(m_mutex);
    while (!m_ende) {
        std::optional<std::chrono::steady_clock::time_point> frueheste;
        for (const auto& [locale, liste] : m_frei)
            for (const Frei& f : liste)
                if (!frueheste || f.seit < *frueheste)
                    frueheste = f.seit;
        if (!frueheste) {
            m_geaendert.wait(sperre);
            continue;
        }
        // A wake-up before the deadline starts over, since the oldest decoder may have been taken.
        // With a keep time of 10 s and decoders resting since 0 s and 4 s, the first goes at 10 s
        // and the second at 14 s.
        if (m_geaendert.wait_until(sperre, *frueheste + m_behalten) == std::cv_status::no_timeout)
            continue;
        const auto grenze = std::chrono::steady_clock::now() - m_behalten;
        std::vector<std::unique_ptr<Dekoder>> alt;
        for (auto& [locale, liste] : m_frei)
            for (auto it = liste.begin(); it != liste.end();)
                if (it->seit <= grenze) {
                    alt.push_back(std::move(it->dekoder));
                    it = liste.erase(it);
                } else {
                    ++it;
                }
        if (alt.empty())
            continue;
        // Freed outside the lock: a key going down meanwhile need not wait for it.
        const int anzahl = int(alt.size());
        m_inFreigabe += anzahl;
        sperre.unlock();
        alt.clear();
        malloc_trim(0);
        qCInfo(lcLive) << "Sprachmodell freigegeben";
        sperre.lock();
        m_inFreigabe -= anzahl;
    }
}
