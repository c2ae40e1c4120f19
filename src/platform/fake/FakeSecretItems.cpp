#include "FakeSecretItems.h"

#include <QMutex>

namespace {

// Keyring calls run on worker threads while tests look and change items: one lock for
// every fake (they are copied around, a member mutex would not be).
QMutex& sperre()
{
    static QMutex m;
    return m;
}

} // namespace

std::optional<SchluesselbundErgebnis> FakeSecretItems::fehlerNehmen(const QString& aufruf, const QString& service)
{
    m_aufrufe.append(aufruf + QLatin1Char(' ') + service);
    if (m_naechsteFehler.isEmpty())
        return std::nullopt;
    return m_naechsteFehler.takeFirst();
}

SchluesselbundErgebnis FakeSecretItems::lesen(const QString& service, QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("lesen"), service))
        return *fehler;
    if (!m_items.contains(service))
        return SchluesselbundErgebnis::fehlt;
    if (m_gesperrt)
        return SchluesselbundErgebnis::gesperrt;
    daten = m_items.value(service);
    return SchluesselbundErgebnis::ok;
}

SchluesselbundErgebnis FakeSecretItems::anlegen(const QString& service, const QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("anlegen"), service))
        return *fehler;
    if (m_items.contains(service))
        return SchluesselbundErgebnis::schonDa;
    if (m_gesperrt)
        return SchluesselbundErgebnis::gesperrt;
    m_items.insert(service, daten);
    return SchluesselbundErgebnis::ok;
}

SchluesselbundErgebnis FakeSecretItems::aendern(const QString& service, const QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("aendern"), service))
        return *fehler;
    if (!m_items.contains(service))
        return SchluesselbundErgebnis::fehlt;
    if (m_gesperrt)
        return SchluesselbundErgebnis::gesperrt;
    m_items.insert(service, daten);
    return SchluesselbundErgebnis::ok;
}

SchluesselbundErgebnis FakeSecretItems::loeschen(const QString& service)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("loeschen"), service))
        return *fehler;
    if (m_gesperrt && m_items.contains(service))
        return SchluesselbundErgebnis::gesperrt;
    return m_items.remove(service) ? SchluesselbundErgebnis::ok : SchluesselbundErgebnis::fehlt;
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

void FakeSecretItems::failNext(SchluesselbundErgebnis ergebnis)
{
    const QMutexLocker gesperrt(&sperre());
    m_naechsteFehler.append(ergebnis);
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
