#pragma once

#include "platform/DefaultsStore.h"

#include <QHash>

// Settings in memory. setzen() behaves like the real store; setExtern()
// plays a change made by someone else.
class FakeDefaultsStore final : public DefaultsStore {
    Q_OBJECT
public:
    using DefaultsStore::DefaultsStore;

    DefaultsValue wert(const QString& key) const override { return m_werte.value(key); }
    bool setzen(const QString& key, const DefaultsValue& value) override;

    void setExtern(const QString& key, const DefaultsValue& value) { setzen(key, value); }
    int schreibvorgaenge() const { return m_schreibvorgaenge; }

private:
    QHash<QString, DefaultsValue> m_werte;
    int m_schreibvorgaenge = 0;
};
