#pragma once

#include "platform/AudioBuffer.h"

#include <QObject>

// The microphone level for the listening pill: 0 (−50 dBFS or quieter) … 1 (0 dBFS). It
// rises at once and falls by at most 30 % per buffer.
class PegelAnzeige : public QObject {
    Q_OBJECT
    Q_PROPERTY(float pegel READ pegel WRITE setPegel NOTIFY pegelChanged)
public:
    using QObject::QObject;

    // The level of one buffer (first channel only); pure, allocation-free.
    static float level(const AudioBuffer& buffer);

    // Called on the capture thread; the level reaches `pegel` on the owner's thread.
    void messen(const AudioBuffer& buffer);

    float pegel() const { return m_pegel; }
    void setPegel(float pegel);

Q_SIGNALS:
    void pegelChanged();

private:
    void uebernehmen(float level);

    float m_pegel = 0;
};
