#pragma once

#include "core/Ausgabe.h"

// Leaves a finished text where it is, in the engine's result and history: commands of the
// command line print their text and never type into other windows.
class OhneAusgabe final : public Ausgabe {
public:
    EinfuegeZiel jetzt() override { return {}; }
    QCoro::Task<Ausgabeweg> ausgeben(QString, std::optional<EinfuegeZiel>) override { co_return Ausgabeweg::einfuegen; }
};
