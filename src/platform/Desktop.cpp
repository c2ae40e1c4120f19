/*
 * Counts clipboard changes and remembers how many were taken, so a change that arrives before the
 * wait begins is not missed.
 */
#include "Desktop.h"

#include <QCoroSignal>

AblageAenderungen::AblageAenderungen(Desktop& desktop)
    : m_desktop(desktop)
    , m_verbindung(QObject::connect(&desktop, &Desktop::zwischenablageGeaendert, [this] { ++m_anzahl; }))
{ }

AblageAenderungen::~AblageAenderungen()
{
    QObject::disconnect(m_verbindung);
}

bool AblageAenderungen::neue()
{
    // exchange returns the old mark: with 1 taken and 3 counted this is true, and 3 becomes the
    // mark.
    return std::exchange(m_genommen, m_anzahl) != m_anzahl;
}

QCoro::Task<bool> AblageAenderungen::abwarten(std::chrono::milliseconds frist)
{
    if (m_anzahl == m_genommen)
        co_await qCoro(&m_desktop, &Desktop::zwischenablageGeaendert, frist);
    co_return m_anzahl != m_genommen;
}
