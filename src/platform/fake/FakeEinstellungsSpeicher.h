#pragma once

#include "platform/EinstellungsSpeicher.h"

#include <QHash>

// Settings in memory. setzen() behaves like the real store; setExtern()
// plays a change made by someone else.
class FakeEinstellungsSpeicher final : public EinstellungsSpeicher {
    Q_OBJECT
public:
    using EinstellungsSpeicher::EinstellungsSpeicher;

    EinstellungsWert wert(const QString& key) const override { return m_werte.value(key); }
    bool setzen(const QString& key, const EinstellungsWert& value) override;

    void setExtern(const QString& key, const EinstellungsWert& value) { setzen(key, value); }
    int schreibvorgaenge() const { return m_schreibvorgaenge; }

private:
    QHash<QString, EinstellungsWert> m_werte;
    int m_schreibvorgaenge = 0;
};
