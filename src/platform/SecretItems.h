#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Status of a keychain call. The values are the ones the rest of the program knows from
// the keychain it was designed against, so callers can tell the cases apart.
using KeychainStatus = std::int32_t;

namespace KeychainStatusCode {
inline constexpr KeychainStatus erfolg = 0;
inline constexpr KeychainStatus nichtGefunden = -25300; // no such item
inline constexpr KeychainStatus doppelt = -25299; // item already exists
inline constexpr KeychainStatus nichtVerfuegbar = -25291; // no secret service reachable
inline constexpr KeychainStatus gesperrt = -25308; // keyring locked, nobody to ask
inline constexpr KeychainStatus fehler = -26276; // any other failure of the service
} // namespace KeychainStatusCode

// Generic-password items of the logged-in user, identified by their service name alone.
//
// Contract:
// - copyMatching() fills `daten` with the item's bytes and returns erfolg; a missing item
//   is nichtGefunden, a locked one gesperrt (never nichtGefunden).
// - add() creates an item and returns doppelt when one exists already.
// - update() replaces the data of the existing item(s) and returns nichtGefunden when
//   there is none.
// - remove() deletes every item of the service; nichtGefunden when there was none.
// - Failures are logged without the secret.
class SecretItems {
public:
    virtual ~SecretItems() = default;

    virtual KeychainStatus copyMatching(const QString& service, QByteArray& daten) = 0;
    virtual KeychainStatus add(const QString& service, const QByteArray& daten) = 0;
    virtual KeychainStatus update(const QString& service, const QByteArray& daten) = 0;
    virtual KeychainStatus remove(const QString& service) = 0;
};
