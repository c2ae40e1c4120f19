#pragma once

#include "platform/Anwendungen.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace AppWahl {

// "Andere App wählen…": the applications by name, one to choose. Returns at once;
// `gewaehlt` is called once the user has chosen one.
void oeffnen(QWidget* eltern, QList<AnwendungsEintrag> apps,
    std::function<void(const QString& id, const QString& name)> gewaehlt);

} // namespace AppWahl
