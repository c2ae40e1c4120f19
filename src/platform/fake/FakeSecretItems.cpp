#include "FakeSecretItems.h"

std::optional<KeychainStatus> FakeSecretItems::fehlerNehmen(const QString& aufruf, const QString& service)
{
    m_aufrufe.append(aufruf + QLatin1Char(' ') + service);
    return std::exchange(m_naechsterFehler, std::nullopt);
}

KeychainStatus FakeSecretItems::copyMatching(const QString& service, QByteArray& daten)
{
    if (auto fehler = fehlerNehmen(QStringLiteral("copyMatching"), service))
        return *fehler;
    if (!m_items.contains(service))
        return KeychainStatusCode::nichtGefunden;
    daten = m_items.value(service);
    return KeychainStatusCode::erfolg;
}

KeychainStatus FakeSecretItems::add(const QString& service, const QByteArray& daten)
{
    if (auto fehler = fehlerNehmen(QStringLiteral("add"), service))
        return *fehler;
    if (m_items.contains(service))
        return KeychainStatusCode::doppelt;
    m_items.insert(service, daten);
    return KeychainStatusCode::erfolg;
}

KeychainStatus FakeSecretItems::update(const QString& service, const QByteArray& daten)
{
    if (auto fehler = fehlerNehmen(QStringLiteral("update"), service))
        return *fehler;
    if (!m_items.contains(service))
        return KeychainStatusCode::nichtGefunden;
    m_items.insert(service, daten);
    return KeychainStatusCode::erfolg;
}

KeychainStatus FakeSecretItems::remove(const QString& service)
{
    if (auto fehler = fehlerNehmen(QStringLiteral("remove"), service))
        return *fehler;
    return m_items.remove(service) ? KeychainStatusCode::erfolg : KeychainStatusCode::nichtGefunden;
}

std::optional<QByteArray> FakeSecretItems::item(const QString& service) const
{
    if (!m_items.contains(service))
        return std::nullopt;
    return m_items.value(service);
}
