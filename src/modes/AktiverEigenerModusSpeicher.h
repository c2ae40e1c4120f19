#pragma once

#include "EigenerModus.h"

#include <QList>
#include <optional>

namespace AktiverEigenerModusSpeicher {

// The remembered mode if it is still in the list, otherwise the first one; nothing for
// an empty list.
std::optional<EigenerModus> aktiver(const QList<EigenerModus>& in, const std::optional<QUuid>& gemerkt);

} // namespace AktiverEigenerModusSpeicher
