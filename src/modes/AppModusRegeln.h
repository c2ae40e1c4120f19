#pragma once

#include "AppModusZuordnung.h"
#include "core/ModusWahl.h"
#include "modes/EigenerModus.h"

#include <QList>
#include <array>
#include <optional>

// Pure rules for per-application modes; nothing here reads or writes storage.
namespace AppModusRegeln {

// The built-in modes an assignment may name, in the order they are offered.
inline constexpr std::array<Mode, 5> festeModi {Mode::plus, Mode::aufmass, Mode::emoji, Mode::polnisch, Mode::normal};

// The custom mode's id when `modus` is "eigen:" followed by a UUID.
std::optional<QUuid> eigenerModusId(const QString& modus);

// The first assignment for the application; nothing for an absent or empty identifier.
std::optional<AppModusZuordnung> zuordnung(const std::optional<QString>& fuer, const QList<AppModusZuordnung>& in);

// What a mode text means; anything unknown, or a custom mode that is gone or blank, is Velo Plus.
ModusWahl wahl(const QString& modus, const QList<EigenerModus>& eigeneModi);

// The list with `zuordnung` put in: replaces the entry with its id in place, or appends it,
// and drops other entries for the same application.
QList<AppModusZuordnung> setzen(const AppModusZuordnung& zuordnung, const QList<AppModusZuordnung>& in);

// The list with every assignment to that custom mode turned back into "plus".
QList<AppModusZuordnung> ohneEigenen(const QUuid& eigenerModus, const QList<AppModusZuordnung>& in);

} // namespace AppModusRegeln
