#pragma once

#include <QString>

// A failure as the user reads it: one German sentence. Each client keeps its own kinds of
// error and hands them on as a Fehler; failures of the platform (network, files) carry
// the platform's description.
class Fehler {
public:
    explicit Fehler(QString beschreibung)
        : m_beschreibung(std::move(beschreibung))
    { }

    // A service that could not be reached at all (no network, refused, no answer in time),
    // as opposed to one that answered with an error.
    static Fehler keineVerbindung(QString beschreibung)
    {
        Fehler f(std::move(beschreibung));
        f.m_keineVerbindung = true;
        return f;
    }

    const QString& errorDescription() const { return m_beschreibung; }
    bool istKeineVerbindung() const { return m_keineVerbindung; }
    // Failures are the same when they read the same.
    bool operator==(const Fehler& anderer) const { return m_beschreibung == anderer.m_beschreibung; }

private:
    QString m_beschreibung;
    bool m_keineVerbindung = false;
};
