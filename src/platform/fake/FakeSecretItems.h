#pragma once

#include "platform/SecretItems.h"

#include <QHash>
#include <QStringList>
#include <optional>

// In-memory keyring that behaves like the real one and records every call as
// "<call> <service>", e.g. "anlegen velodikt-openai". Safe to use from several threads.
class FakeSecretItems final : public SecretItems {
public:
    SchluesselbundErgebnis lesen(const QString& service, QByteArray& daten) override;
    SchluesselbundErgebnis anlegen(const QString& service, const QByteArray& daten) override;
    SchluesselbundErgebnis aendern(const QString& service, const QByteArray& daten) override;
    SchluesselbundErgebnis loeschen(const QString& service) override;

    void setItem(const QString& service, const QByteArray& daten);
    std::optional<QByteArray> item(const QString& service) const;
    // The next call, whatever it is, answers with this and changes nothing; called again,
    // the call after it, and so on.
    void failNext(SchluesselbundErgebnis ergebnis);
    // Locked like a real keyring: existing items and the collection answer gesperrt,
    // missing items are still fehlt.
    void setGesperrt(bool gesperrt);

    QStringList aufrufe() const;
    void aufrufeVergessen();

private:
    std::optional<SchluesselbundErgebnis> fehlerNehmen(const QString& aufruf, const QString& service);

    QHash<QString, QByteArray> m_items;
    QStringList m_aufrufe;
    QList<SchluesselbundErgebnis> m_naechsteFehler;
    bool m_gesperrt = false;
};
