/*
 * Puts the general page and the page of modes per application into the tabs of one window and
 * passes them the shared settings and stores. Both pages are built with the window, not when their
 * tab is first opened.
 */
#include "EinstellungsFenster.h"

#include "ModiEinstellungen.h"
#include "Symbole.h"

#include <QTabWidget>

EinstellungsFenster::EinstellungsFenster(AppSettings& settings, EinstellungsSpeicher& speicher,
    const Schluesselbund& schluesselbund, EigeneModiSpeicher& eigeneModi, Desktop& desktop,
    const Tastenbeschriftung& tasten, AllgemeinSeite::Modelle modelle, QWidget* parent)
    : QMainWindow(parent)
    , m_tabs(new QTabWidget)
    , m_allgemein(new AllgemeinSeite(settings, speicher, schluesselbund, tasten, std::move(modelle)))
    , m_modi(new ModiEinstellungen(desktop, speicher, eigeneModi, tasten))
{
    setObjectName(QStringLiteral("velodiktEinstellungen"));
    setWindowTitle(QStringLiteral("Velodikt – Einstellungen"));
    // The window takes ownership of the tabs, and the tabs of the pages, which were created
    // without a parent.
    setCentralWidget(m_tabs);
    const QColor farbe = palette().color(QPalette::WindowText);
    m_tabs->addTab(
        m_allgemein, Symbole::icon(QStringLiteral("preferences-system"), farbe), QStringLiteral("Allgemein"));
    m_tabs->addTab(m_modi, Symbole::icon(QStringLiteral("view-app-grid"), farbe), QStringLiteral("Modi je App"));
    resize(600, 680);
}

void EinstellungsFenster::oeffnen()
{
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
