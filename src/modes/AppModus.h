#pragma once

#include "AppModusZuordnung.h"
#include "core/ModusWahl.h"

#include <QList>

class Desktop;

// The stored per-application modes ("appModi" in the defaults database) and the mode
// they give the application in front. Every call reads the stored list afresh.
namespace AppModus {

// Empty when nothing is stored or the data does not decode.
QList<AppModusZuordnung> zuordnungen();
void speichern(const QList<AppModusZuordnung>& liste);

// Velo Plus unless an assignment for that application says otherwise.
ModusWahl wahl(const std::optional<QString>& appId);
ModusWahl wahlFuerVorderste(const Desktop& desktop);

} // namespace AppModus
