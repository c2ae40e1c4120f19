#pragma once

#include "platform/SecretItems.h"

#include <QHash>
#include <QStringList>
#include <optional>

// In-memory keyring that behaves like the real one and records every call as
// "<call> <service>", e.g. "schreiben velodikt-openai". Safe to use from several threads.
class FakeSecretItems final : public SecretItems {
public:
    std::expected<std::optional<QByteArray>, SchluesselbundFehler> lesen(const QString& service) override;
    std::expected<void, SchluesselbundFehler> schreiben(const QString& service, const QByteArray& daten) override;

    void setItem(const QString& service, const QByteArray& daten);
    void entfernen(const QString& service);
    std::optional<QByteArray> item(const QString& service) const;
    // The next call, whatever it is, fails with this and changes nothing; called again,
    // the call after it, and so on.
    void failNext(SchluesselbundFehler fehler);
    // Locked like a real keyring: existing items and the collection answer gesperrt,
    // missing items are still missing.
    void setGesperrt(bool gesperrt);

    QStringList aufrufe() const;
    void aufrufeVergessen();

private:
    std::optional<SchluesselbundFehler> fehlerNehmen(const QString& aufruf, const QString& service);

    QHash<QString, QByteArray> m_items;
    QStringList m_aufrufe;
    QList<SchluesselbundFehler> m_naechsteFehler;
    bool m_gesperrt = false;
};
