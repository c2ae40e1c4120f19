#pragma once

#include "platform/DefaultsStore.h"

#include <QHash>

// Reads through to a store, except for a few keys held in memory; writes stay in memory
// too. Lets a one-off command use other settings without changing the user's.
class DefaultsUeberlagerung final : public DefaultsStore {
    Q_OBJECT
public:
    explicit DefaultsUeberlagerung(DefaultsStore& basis, QObject* parent = nullptr);

    DefaultsValue wert(const QString& key) const override;
    bool setzen(const QString& key, const DefaultsValue& value) override;

private:
    DefaultsStore& m_basis;
    QHash<QString, DefaultsValue> m_vorrang;
};
