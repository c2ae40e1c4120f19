#pragma once

#include "EigenerModus.h"

#include <QList>
#include <QString>

// The prompt around a user's own instruction, and ready-made custom modes to start from.
namespace EigeneModi {

struct Vorlage {
    QString titel;
    EigenerModus modus;
};

// Four templates; their ids are made once per process.
const QList<Vorlage>& vorlagen();

// Head, the trimmed instruction, tail; empty when the instruction is blank.
QString prompt(const QString& anweisung);

} // namespace EigeneModi
