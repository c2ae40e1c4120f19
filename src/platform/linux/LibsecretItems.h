#pragma once

#include "platform/SecretItems.h"

// Keyring items in the Secret Service (gnome-keyring, KWallet, KeePassXC …) through
// libsecret: schema "org.velodikt.Velodikt" with the one attribute `service`, matched
// without the schema name so that items stored with
//   secret-tool store --label=… service velodikt-openai
// are found as well. New items go to the default collection, labelled "Velodikt: <service>".
class LibsecretItems final : public SecretItems {
public:
    std::expected<std::optional<QByteArray>, SchluesselbundFehler> lesen(const QString& service) override;
    std::expected<void, SchluesselbundFehler> schreiben(const QString& service, const QByteArray& daten) override;
};
