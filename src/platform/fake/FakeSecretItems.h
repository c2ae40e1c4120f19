#pragma once

#include "platform/SecretItems.h"

#include <QHash>
#include <QStringList>
#include <optional>

// In-memory keychain that behaves like the real one and records every call as
// "<call> <service>", e.g. "add velodikt-openai". Safe to use from several threads.
class FakeSecretItems final : public SecretItems {
public:
    KeychainStatus copyMatching(const QString& service, QByteArray& daten) override;
    KeychainStatus add(const QString& service, const QByteArray& daten) override;
    KeychainStatus update(const QString& service, const QByteArray& daten) override;
    KeychainStatus remove(const QString& service) override;

    void setItem(const QString& service, const QByteArray& daten);
    std::optional<QByteArray> item(const QString& service) const;
    // The next call, whatever it is, answers with this status and changes nothing.
    void failNext(KeychainStatus status);
    // Locked like a real keyring: existing items and the collection answer gesperrt,
    // missing items are still nichtGefunden.
    void setGesperrt(bool gesperrt);

    QStringList aufrufe() const;
    void aufrufeVergessen();

private:
    std::optional<KeychainStatus> fehlerNehmen(const QString& aufruf, const QString& service);

    QHash<QString, QByteArray> m_items;
    QStringList m_aufrufe;
    std::optional<KeychainStatus> m_naechsterFehler;
    bool m_gesperrt = false;
};
