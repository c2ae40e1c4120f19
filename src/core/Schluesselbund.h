#pragma once

#include "platform/SecretItems.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// Services of the keyring items.
namespace SchluesselbundDienst {
inline constexpr QLatin1StringView openai("velodikt-openai");
inline constexpr QLatin1StringView claude("velodikt-claude");
inline constexpr QLatin1StringView gemini("velodikt-gemini");
inline constexpr QLatin1StringView eigeneModi("velodikt-eigene-modi");
inline constexpr QLatin1StringView eigenerModusAktiv("velodikt-eigener-modus-aktiv");
} // namespace SchluesselbundDienst

// The one way into the user's keyring: read an item by its service name, write (create or
// replace) one. Both run away from the calling thread: the keyring is another program, and
// it may be slow or ask the user something.
class Schluesselbund {
public:
    explicit Schluesselbund(SecretItems& speicher);
    // Waits for reads and writes still running on other threads; reads and writes started
    // by tasks that outlive it find nothing and fail. The store may be destroyed afterwards.
    ~Schluesselbund();
    Schluesselbund(const Schluesselbund&) = delete;
    Schluesselbund& operator=(const Schluesselbund&) = delete;

    // A read that also tells a missing item from one that could not be read (locked,
    // unreachable, refused, timed out, not UTF-8): a list read as empty then must not be
    // written back over the stored one. A locked keyring the user can unlock.
    struct Lesung {
        std::optional<QString> wert;
        bool gesperrt = false;
        bool fehlgeschlagen = false; // anything but "read" or "missing"; gesperrt included
    };

    // The item's data as UTF-8 text (possibly empty) in `wert`, or nothing when it is
    // missing, unreadable or not UTF-8. Never logs.
    QCoro::Task<Lesung> lesen(QString service) const;
    // Writes `wert` and reads it back: whether the item now holds it.
    QCoro::Task<bool> schreiben(QString wert, QString service) const;

    struct Zugang;

private:
    std::shared_ptr<Zugang> m_zugang;
};
