#include "EinstellungsFenster.h"

#include "Symbole.h"

#include <QTabWidget>

EinstellungsFenster::EinstellungsFenster(
    AppSettings& settings, DefaultsStore& defaults, SettingsView::ModellOrdner modellOrdner, QWidget* parent)
    : QMainWindow(parent)
    , m_tabs(new QTabWidget)
    , m_allgemein(new SettingsView(settings, defaults, std::move(modellOrdner)))
{
    setObjectName(QStringLiteral("velodiktEinstellungen"));
    setWindowTitle(QStringLiteral("Velodikt – Einstellungen"));
    setCentralWidget(m_tabs);
    const QColor farbe = palette().color(QPalette::WindowText);
    m_tabs->addTab(m_allgemein, Symbole::icon(QStringLiteral("gearshape"), farbe), QStringLiteral("Allgemein"));
    resize(600, 680);
}

void EinstellungsFenster::oeffnen()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
