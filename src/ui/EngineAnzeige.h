#pragma once

#include "core/LiveAnzeige.h"

#include <QObject>

class PegelAnzeige;

// What the dictation engine shows while it listens: the level meter, and whether the
// running transcript is visible (the overlay follows `liveText`).
class EngineAnzeige final : public QObject, public LiveAnzeige {
    Q_OBJECT
    Q_PROPERTY(bool liveText READ liveText NOTIFY liveTextChanged)
public:
    explicit EngineAnzeige(PegelAnzeige& pegel, QObject* parent = nullptr);

    void setLiveText(bool sichtbar) override;
    void messen(const AudioBuffer& buffer) override;

    bool liveText() const { return m_liveText; }

Q_SIGNALS:
    void liveTextChanged();

private:
    PegelAnzeige& m_pegel;
    bool m_liveText = false;
};
