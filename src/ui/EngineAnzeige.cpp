/*
 * Signals a change of live text visibility only when the value differs, and forwards audio buffers
 * to the level meter.
 */
#include "EngineAnzeige.h"

#include "PegelAnzeige.h"

EngineAnzeige::EngineAnzeige(PegelAnzeige& pegel, QObject* parent)
    : QObject(parent)
    , m_pegel(pegel)
{ }

void EngineAnzeige::setLiveText(bool sichtbar)
{
    if (std::exchange(m_liveText, sichtbar) != sichtbar)
        Q_EMIT liveTextChanged();
}

void EngineAnzeige::messen(const AudioBuffer& buffer)
{
    m_pegel.messen(buffer);
}
