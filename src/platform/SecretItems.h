#pragma once

#include <QByteArray>
#include <QString>

// What became of a keyring call.
enum class SchluesselbundErgebnis {
    ok,
    fehlt, // no such item
    schonDa, // an item of that service exists already
    gesperrt, // keyring locked, nobody to ask
    abgelehnt, // the service refused us
    nichtErreichbar, // no Secret Service answers
    fehlgeschlagen, // any other failure of the service
};

// The outcome in a word, for log lines.
QString wort(SchluesselbundErgebnis ergebnis);

// Generic-password items of the logged-in user, identified by their service name alone.
//
// Contract:
// - lesen() fills `daten` with the item's bytes and returns ok; a missing item is
//   fehlt, a locked one gesperrt (never fehlt).
// - anlegen() creates an item and returns schonDa when one exists already.
// - aendern() replaces the data of the existing item(s) and returns fehlt when there is none.
// - loeschen() deletes every item of the service; fehlt when there was none.
// - Failures are logged without the secret.
class SecretItems {
public:
    virtual ~SecretItems() = default;

    virtual SchluesselbundErgebnis lesen(const QString& service, QByteArray& daten) = 0;
    virtual SchluesselbundErgebnis anlegen(const QString& service, const QByteArray& daten) = 0;
    virtual SchluesselbundErgebnis aendern(const QString& service, const QByteArray& daten) = 0;
    virtual SchluesselbundErgebnis loeschen(const QString& service) = 0;
};
