#pragma once

#include "EigenerModus.h"
#include "core/ModusWahl.h"

#include <QList>
#include <QString>
#include <optional>

// Ready-made custom modes to start from, and the prompt of the active one.
namespace EigeneModi {

struct Vorlage {
    QString titel;
    EigenerModus modus;
};

// Four templates; their ids are made once per process.
const QList<Vorlage>& vorlagen();

// The active custom mode in the keyring (the remembered one, else the first), read anew on
// every call; nothing when there is none.
std::optional<EigenerModus> aktiverModus();
// Its prompt; empty when there is none.
QString aktiverPrompt();
// A dictation in it: eigen with its instruction and name; Velo when there is none.
ModusWahl aktiveWahl();

} // namespace EigeneModi
