/*
 * Layers settings held in memory over another store, whose change signal is passed on even for
 * keys overridden here.
 */
#include "EinstellungsUeberlagerung.h"

EinstellungsUeberlagerung::EinstellungsUeberlagerung(EinstellungsSpeicher& basis, QObject* parent)
    : EinstellungsSpeicher(parent)
    , m_basis(basis)
{
    connect(&m_basis, &EinstellungsSpeicher::changed, this, &EinstellungsSpeicher::changed);
}

EinstellungsWert EinstellungsUeberlagerung::wert(const QString& key) const
{
    return m_vorrang.contains(key) ? m_vorrang.value(key) : m_basis.wert(key);
}

bool EinstellungsUeberlagerung::setzen(const QString& key, const EinstellungsWert& value)
{
    // The effective value from either layer, so storing what a reader already gets emits nothing.
    const EinstellungsWert vorher = wert(key);
    m_vorrang.insert(key, value);
    if (vorher != value)
        Q_EMIT changed();
    return true;
}
