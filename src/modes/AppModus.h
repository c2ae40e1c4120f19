#pragma once

#include "AppModusZuordnung.h"
#include "core/ModusWahl.h"

#include <QList>

class Desktop;
class EinstellungsSpeicher;
class EigeneModiSpeicher;

// The stored per-application modes ("appModi" in the settings) and the mode
// they give the application in front. Every call reads the stored list afresh.
namespace AppModus {

// Empty when nothing is stored or the data does not decode.
QList<AppModusZuordnung> zuordnungen(const EinstellungsSpeicher& speicher);
void speichern(EinstellungsSpeicher& speicher, const QList<AppModusZuordnung>& liste);

// Velo Plus unless an assignment for that application says otherwise.
// A custom mode is looked up among the ones `eigeneModi` knows, without asking the keyring.
ModusWahl wahl(
    const EinstellungsSpeicher& speicher, const EigeneModiSpeicher& eigeneModi, const std::optional<QString>& appId);
ModusWahl wahlFuerVorderste(
    const EinstellungsSpeicher& speicher, const EigeneModiSpeicher& eigeneModi, const Desktop& desktop);

} // namespace AppModus
