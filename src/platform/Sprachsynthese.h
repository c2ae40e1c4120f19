#pragma once

#include "Fehler.h"
#include "Wav.h"

#include <QCoroTask>
#include <QString>
#include <expected>

// A voice on this computer: speaks without any service.
class Sprachsynthese {
public:
    virtual ~Sprachsynthese() = default;
    // The text spoken in the language ("de", "en" …) as a WAV file. The work happens away
    // from the calling thread.
    virtual QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(QString text, QString sprache) = 0;
};
