#pragma once

#include "platform/SecretItems.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// Services of the keyring items.
namespace SchluesselbundDienst {
inline constexpr QLatin1StringView openai("velodikt-openai");
inline constexpr QLatin1StringView claude("velodikt-claude");
inline constexpr QLatin1StringView gemini("velodikt-gemini");
inline constexpr QLatin1StringView eigeneModi("velodikt-eigene-modi");
inline constexpr QLatin1StringView eigenerModusAktiv("velodikt-eigener-modus-aktiv");
} // namespace SchluesselbundDienst

// The one way into the keyring: read an item by its service name, write (create or
// replace) one with a fallback for the errors keyrings commonly report.
namespace Schluesselbund {

// The user's keyring. The composition root installs it once; without one every read
// finds nothing and every write fails. Replacing it waits for reads and writes still
// running on other threads, so the old store may be destroyed afterwards.
void setSpeicher(SecretItems* speicher);

// The item's data as UTF-8 text (possibly empty), or nothing when it is missing,
// unreadable or not UTF-8. Never logs.
std::optional<QString> read(const QString& service);

// A read that also tells a locked keyring from a missing item: the user can unlock it, and
// a list read from it as empty must not be written back over the stored one.
struct Lesung {
    std::optional<QString> wert;
    bool gesperrt = false;
};
Lesung lies(const QString& service);

// Whether the item now holds `wert`.
bool save(const QString& wert, const QString& service);

// read() away from the calling thread: the keyring is another program, and it may be slow
// or ask the user something.
QCoro::Task<std::optional<QString>> lesen(QString service);
QCoro::Task<Lesung> abfragen(QString service);

// save() and then read() away from the calling thread: whether the item now reads back as
// `wert`.
QCoro::Task<bool> sichern(QString wert, QString service);

} // namespace Schluesselbund
