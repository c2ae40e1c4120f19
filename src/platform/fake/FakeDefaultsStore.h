#pragma once

#include "platform/DefaultsStore.h"

#include <QHash>

// In-memory defaults database. setObject() behaves like the real store; setExtern()
// plays a change made by someone else.
class FakeDefaultsStore final : public DefaultsStore {
    Q_OBJECT
public:
    using DefaultsStore::DefaultsStore;

    DefaultsValue object(const QString& key) const override { return m_werte.value(key); }
    bool setObject(const QString& key, const DefaultsValue& value) override;

    void setExtern(const QString& key, const DefaultsValue& value) { setObject(key, value); }
    int schreibvorgaenge() const { return m_schreibvorgaenge; }

private:
    QHash<QString, DefaultsValue> m_werte;
    int m_schreibvorgaenge = 0;
};

// Installs a store as the process's standard one for the lifetime of a test.
class StandardDefaults {
public:
    explicit StandardDefaults(DefaultsStore& store) { DefaultsStore::setStandard(&store); }
    ~StandardDefaults() { DefaultsStore::setStandard(nullptr); }
    StandardDefaults(const StandardDefaults&) = delete;
    StandardDefaults& operator=(const StandardDefaults&) = delete;
};
