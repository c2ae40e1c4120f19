#pragma once

#include "EigenerModus.h"
#include "core/ModusWahl.h"

#include <QList>
#include <QString>
#include <optional>

class EigeneModiSpeicher;

// Ready-made custom modes to start from, and the prompt of the active one.
namespace EigeneModi {

struct Vorlage {
    QString titel;
    EigenerModus modus;
};

// Four templates; their ids are made once per process.
const QList<Vorlage>& vorlagen();

// The prompt of the active custom mode as the store last loaded it; empty when there is none.
QString aktiverPrompt(const EigeneModiSpeicher& speicher);
// A dictation in it: eigen with its instruction and name; Velo when there is none.
ModusWahl aktiveWahl(const EigeneModiSpeicher& speicher);

} // namespace EigeneModi
