#pragma once

#include "core/Http.h"
#include "platform/Fehler.h"
#include "platform/Wav.h"

#include <QCoroTask>
#include <QString>
#include <expected>
#include <optional>

class Sprachsynthese;

// The voice of one reading: Gemini's, and the voice of this computer without a Gemini key,
// or from the moment Gemini cannot be reached, where that is allowed.
class VorleseStimme {
public:
    // No key and no `geraet`: nothing can speak (the caller does not make one then).
    VorleseStimme(std::optional<QString> key, HttpDienst dienst, Sprachsynthese* geraet, QString sprache);

    // The part spoken, as a WAV file. Only a reading that goes on calls it again.
    QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(QString teil);
    bool geraetSpricht() const { return m_geraetSpricht; }

private:
    std::optional<QString> m_key;
    HttpDienst m_dienst;
    Sprachsynthese* m_geraet;
    QString m_sprache;
    bool m_geraetSpricht;
};
