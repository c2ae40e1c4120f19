#pragma once

#include "EinfuegeZiel.h"

#include <QCoroTask>

// Getting a finished text to the user: into the field they were typing in, or onto the
// clipboard with a hint.
class Ausgabe {
public:
    virtual ~Ausgabe() = default;

    // The insertion target at this moment.
    virtual EinfuegeZiel jetzt() = 0;
    virtual QCoro::Task<Ausgabeweg> ausgeben(QString text, std::optional<EinfuegeZiel> ziel) = 0;
};
