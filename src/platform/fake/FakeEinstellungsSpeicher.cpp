/*
 * Keeps settings in a hash, where an empty variant removes the key, and emits changed() only when
 * a write alters what is stored.
 */
#include "FakeEinstellungsSpeicher.h"

bool FakeEinstellungsSpeicher::setzen(const QString& key, const EinstellungsWert& value)
{
    ++m_schreibvorgaenge;
    const bool entfernen = std::holds_alternative<std::monostate>(value);
    if (entfernen ? !m_werte.contains(key) : m_werte.value(key) == value)
        return true;
    if (entfernen)
        m_werte.remove(key);
    else
        m_werte.insert(key, value);
    Q_EMIT changed();
    return true;
}
