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

    const QString& errorDescription() const { return m_beschreibung; }
    bool operator==(const Fehler&) const = default;

private:
    QString m_beschreibung;
};
