#pragma once

#include "platform/Anwendungen.h"

#include <QIcon>
#include <QLabel>
#include <QString>

class Desktop;

// An application's icon, 20 × 20, from its desktop file through the icon theme; a neutral
// symbol when none is found. Hidden from assistive technologies (the name beside it counts).
class AppSymbol final : public QLabel {
    Q_OBJECT
public:
    AppSymbol(const Desktop& desktop, const QString& appId, QWidget* parent = nullptr);
    bool gefunden() const { return m_gefunden; }
    // The icon an application's desktop file names (a theme name or a file); none without.
    static QIcon icon(const AnwendungsEintrag& eintrag);

private:
    bool m_gefunden = false;
};
