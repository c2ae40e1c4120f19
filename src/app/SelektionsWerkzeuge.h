/*
 * Forwards the two selection shortcuts to the tools that do the work, so the caller needs just the
 * SelektionsAktionen interface and the tools keep any state of their own.
 */
#pragma once

#include "core/SelektionsAktionen.h"
#include "selection/AuswahlUmschreiber.h"
#include "selection/Vorleser.h"

// The shortcuts' selection tools: Strg+Alt+S reads aloud, Strg+Alt+R rewrites.
class SelektionsWerkzeuge final : public SelektionsAktionen {
public:
    SelektionsWerkzeuge(Vorleser& vorleser, AuswahlUmschreiber& umschreiber)
        : m_vorleser(vorleser)
        , m_umschreiber(umschreiber)
    { }
    void vorlesenUmschalten() override { m_vorleser.umschalten(); }
    void auswahlUmschreiben() override { m_umschreiber.start(); }

private:
    // Held by reference, not owned: both tools must outlive this object.
    Vorleser& m_vorleser;
    AuswahlUmschreiber& m_umschreiber;
};
