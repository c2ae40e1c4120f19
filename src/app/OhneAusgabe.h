#pragma once

#include "core/Ausgabe.h"

// Leaves a finished text where it is, in the engine's result and history. Stands in until
// the desktop has a paste service; commands of the command line switch output off.
class OhneAusgabe final : public Ausgabe {
public:
    EinfuegeZiel jetzt() override { return {}; }
    QCoro::Task<Ausgabeweg> ausgeben(QString, std::optional<EinfuegeZiel>) override { co_return Ausgabeweg::einfuegen; }
};
