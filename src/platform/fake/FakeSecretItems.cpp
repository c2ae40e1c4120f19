#include "FakeSecretItems.h"

#include <QMutex>

namespace {

// Keychain calls run on worker threads while tests look and change items: one lock for
// every fake (they are copied around, a member mutex would not be).
QMutex& sperre()
{
    static QMutex m;
    return m;
}

} // namespace

std::optional<KeychainStatus> FakeSecretItems::fehlerNehmen(const QString& aufruf, const QString& service)
{
    m_aufrufe.append(aufruf + QLatin1Char(' ') + service);
    return std::exchange(m_naechsterFehler, std::nullopt);
}

KeychainStatus FakeSecretItems::copyMatching(const QString& service, QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("copyMatching"), service))
        return *fehler;
    if (!m_items.contains(service))
        return KeychainStatusCode::nichtGefunden;
    if (m_gesperrt)
        return KeychainStatusCode::gesperrt;
    daten = m_items.value(service);
    return KeychainStatusCode::erfolg;
}

KeychainStatus FakeSecretItems::add(const QString& service, const QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("add"), service))
        return *fehler;
    if (m_items.contains(service))
        return KeychainStatusCode::doppelt;
    if (m_gesperrt)
        return KeychainStatusCode::gesperrt;
    m_items.insert(service, daten);
    return KeychainStatusCode::erfolg;
}

KeychainStatus FakeSecretItems::update(const QString& service, const QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("update"), service))
        return *fehler;
    if (!m_items.contains(service))
        return KeychainStatusCode::nichtGefunden;
    if (m_gesperrt)
        return KeychainStatusCode::gesperrt;
    m_items.insert(service, daten);
    return KeychainStatusCode::erfolg;
}

KeychainStatus FakeSecretItems::remove(const QString& service)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("remove"), service))
        return *fehler;
    if (m_gesperrt && m_items.contains(service))
        return KeychainStatusCode::gesperrt;
    return m_items.remove(service) ? KeychainStatusCode::erfolg : KeychainStatusCode::nichtGefunden;
}

std::optional<QByteArray> FakeSecretItems::item(const QString& service) const
{
    const QMutexLocker gesperrt(&sperre());
    if (!m_items.contains(service))
        return std::nullopt;
    return m_items.value(service);
}

void FakeSecretItems::setItem(const QString& service, const QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    m_items.insert(service, daten);
}

void FakeSecretItems::failNext(KeychainStatus status)
{
    const QMutexLocker gesperrt(&sperre());
    m_naechsterFehler = status;
}

void FakeSecretItems::setGesperrt(bool gesperrt)
{
    const QMutexLocker gesperrtSperre(&sperre());
    m_gesperrt = gesperrt;
}

QStringList FakeSecretItems::aufrufe() const
{
    const QMutexLocker gesperrt(&sperre());
    return m_aufrufe;
}

void FakeSecretItems::aufrufeVergessen()
{
    const QMutexLocker gesperrt(&sperre());
    m_aufrufe.clear();
}
