/*
 * Layers values held in memory over another store, whose change signal is passed on even for keys
 * overridden here.
 */
#include "DefaultsUeberlagerung.h"

DefaultsUeberlagerung::DefaultsUeberlagerung(DefaultsStore& basis, QObject* parent)
    : DefaultsStore(parent)
    , m_basis(basis)
{
    connect(&m_basis, &DefaultsStore::changed, this, &DefaultsStore::changed);
}

DefaultsValue DefaultsUeberlagerung::wert(const QString& key) const
{
    return m_vorrang.contains(key) ? m_vorrang.value(key) : m_basis.wert(key);
}

bool DefaultsUeberlagerung::setzen(const QString& key, const DefaultsValue& value)
{
    // Read through both layers, so overriding a key with its present value emits nothing.
    const DefaultsValue vorher = wert(key);
    m_vorrang.insert(key, value);
    if (vorher != value)
        Q_EMIT changed();
    return true;
}
