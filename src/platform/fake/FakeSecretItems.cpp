/*
 * Keeps secrets in a hash and lets a test script failures. lesen() and schreiben() first go
 * through fehlerNehmen(), which logs the call and takes a queued error, and only then look at the
 * locked state. The methods for setting up and inspecting items bypass both steps and leave no log
 * entry. Each public method holds the lock from sperre() for its whole body.
 */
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

// The caller must already hold sperre(): the mutex is not recursive, so locking again here would
// deadlock. The call is logged before the queue is looked at, so a scripted failure still shows up
// in aufrufe().
std::optional<SchluesselbundFehler> FakeSecretItems::fehlerNehmen(const QString& aufruf, const QString& service)
{
    m_aufrufe.append(aufruf + QLatin1Char(' ') + service);
    if (m_naechsteFehler.isEmpty())
        return std::nullopt;
    return m_naechsteFehler.takeFirst();
}

std::expected<std::optional<QByteArray>, SchluesselbundFehler> FakeSecretItems::lesen(const QString& service)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("lesen"), service))
        return std::unexpected(*fehler);
    // Has to come before the lock check: the other way round, a locked keyring would answer
    // gesperrt for an item it does not have.
    if (!m_items.contains(service))
        return std::nullopt;
    if (m_gesperrt)
        return std::unexpected(SchluesselbundFehler::gesperrt);
    return m_items.value(service);
}

std::expected<void, SchluesselbundFehler> FakeSecretItems::schreiben(const QString& service, const QByteArray& daten)
{
    const QMutexLocker gesperrt(&sperre());
    if (auto fehler = fehlerNehmen(QStringLiteral("schreiben"), service))
        return std::unexpected(*fehler);
    // Locked: neither the items nor the collection a new one would go to take anything.
    if (m_gesperrt)
        return std::unexpected(SchluesselbundFehler::gesperrt);
    m_items.insert(service, daten);
    return {};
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

void FakeSecretItems::entfernen(const QString& service)
{
    const QMutexLocker gesperrt(&sperre());
    m_items.remove(service);
}

void FakeSecretItems::failNext(SchluesselbundFehler fehler)
{
    const QMutexLocker gesperrt(&sperre());
    m_naechsteFehler.append(fehler);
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
