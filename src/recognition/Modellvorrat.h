#pragma once

#include "platform/Sprachmodelle.h"

#include <QSet>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Decoders per locale, loaded when first needed and handed out one at a time. A decoder
// holds the whole model (tens of megabytes): one unused for the keep time is freed, and the
// memory goes back to the system. Thread-safe.
class Modellvorrat {
public:
    Modellvorrat(std::shared_ptr<Sprachmodelle> modelle, std::chrono::milliseconds behalten)
        : m_modelle(std::move(modelle))
        , m_behalten(behalten)
        , m_aufraeumer([this] { aufraeumen(); })
    { }

    ~Modellvorrat();

    // A free decoder, else the one being loaded once it is there, else one loaded now.
    std::unique_ptr<Dekoder> nehmen(const QString& locale);

    // Loads a decoder for later unless one is free or on its way; returns at once.
    void vorbereiten(const QString& locale, std::shared_ptr<Modellvorrat> selbst);

    // A decoder handed out by nehmen() comes back.
    void zurueck(const QString& locale, std::unique_ptr<Dekoder> dekoder) { ablegen(locale, std::move(dekoder), true); }

    // Decoders in memory now (in use or free), and how many were loaded so far.
    struct Belegung {
        int geladen = 0;
        int frei = 0;
        int ladungen = 0;
    };
    Belegung belegung();

private:
    struct Frei {
        std::unique_ptr<Dekoder> dekoder;
        std::chrono::steady_clock::time_point seit;
    };

    void ablegen(const QString& locale, std::unique_ptr<Dekoder> dekoder, bool warVergeben);

    std::unique_ptr<Dekoder> laden(const QString& locale);

    // Loads with the locale marked as loading, then unmarks it and wakes whoever waits for
    // it; `ablegen`: the decoder goes into the free ones in the same step, so that no one
    // waiting sees neither a load nor a free decoder and loads a second.
    std::unique_ptr<Dekoder> ladenFertig(const QString& locale, bool ablegen);

    // Waits without waking while nothing is free, and otherwise until the oldest free decoder
    // has rested for the keep time.
    void aufraeumen();

    const std::shared_ptr<Sprachmodelle> m_modelle;
    const std::chrono::milliseconds m_behalten;
    std::mutex m_mutex;
    std::condition_variable m_geaendert;
    std::map<QString, std::vector<Frei>> m_frei;
    QSet<QString> m_laedt;
    int m_vergeben = 0;
    int m_inFreigabe = 0; // counted as loaded until the memory is given back
    int m_ladungen = 0;
    bool m_ende = false;
    std::thread m_aufraeumer; // last: started once the rest is there
};
