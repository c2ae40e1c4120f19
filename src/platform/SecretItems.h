#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

// Why a keyring call did not do what was asked.
enum class SchluesselbundFehler {
    gesperrt, // keyring locked, nobody to ask
    abgelehnt, // the service refused us
    nichtErreichbar, // no Secret Service answers
    fehlgeschlagen, // any other failure of the service
};

// The failure in a word, for log lines.
QString wort(SchluesselbundFehler fehler);

// Generic-password items of the logged-in user, identified by their service name alone: one
// read and one write. Both wait for the keyring (another program, which may ask the user
// something): callers run them away from the GUI thread. Failures are logged without the
// secret.
class SecretItems {
public:
    virtual ~SecretItems() = default;

    // The item's bytes; nothing when there is none. A locked item is gesperrt, never missing.
    virtual std::expected<std::optional<QByteArray>, SchluesselbundFehler> lesen(const QString& service) = 0;
    // Replaces the data of the service's item, or creates it. The stored item is never
    // deleted to make room: when the new data cannot be written, the old is still there.
    virtual std::expected<void, SchluesselbundFehler> schreiben(const QString& service, const QByteArray& daten) = 0;
};
