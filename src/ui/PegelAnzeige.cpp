/*
 * Turns audio buffers into a smoothed level: messen measures on the calling thread and queues the
 * number, and uebernehmen applies it where the object lives.
 */
#include "PegelAnzeige.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>

float PegelAnzeige::level(const AudioBuffer& buffer)
{
    const int kanaele = buffer.format.channels;
    if (kanaele <= 0 || buffer.frames <= 0 || !buffer.samples)
        return 0;
    double summe = 0;
    for (qsizetype i = 0; i < buffer.frames; ++i) {
        const double x = buffer.samples[i * kanaele];
        summe += x * x;
    }
    const double m = summe / double(buffer.frames);
    const double r = std::sqrt(m);
    // Catches silence, whose logarithm is minus infinity, and NaN. An RMS of 0.1 is −20 dB and
    // gives 30 / 50 = 0.6.
    if (!(m > 0) || !std::isfinite(r))
        return 0;
    return float(std::clamp((20 * std::log10(r) + 50) / 50, 0.0, 1.0));
}

void PegelAnzeige::messen(const AudioBuffer& buffer)
{
    // Without this an empty buffer would count as silence and lower the level.
    if (buffer.format.channels <= 0 || buffer.frames <= 0 || !buffer.samples)
        return;
    const float l = level(buffer);
    QMetaObject::invokeMethod(
        this, [this, l] { uebernehmen(l); }, Qt::QueuedConnection);
}

void PegelAnzeige::uebernehmen(float l)
{
    setPegel(l >= m_pegel ? l : std::max(l, 0.7f * m_pegel));
}

void PegelAnzeige::setPegel(float pegel)
{
    // Stored before the signal, so slots read the new value.
    if (std::exchange(m_pegel, pegel) != pegel)
        Q_EMIT pegelChanged();
}
