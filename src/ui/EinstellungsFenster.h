#pragma once

#include "AllgemeinSeite.h"

#include <QMainWindow>

class Desktop;
class EigeneModiSpeicher;
class Schluesselbund;
class ModiEinstellungen;
class QTabWidget;

// The settings window, "Velodikt – Einstellungen": the tabs "Allgemein" and "Modi je App".
// Everything takes effect at once; closing only hides it. A main window, so that screen
// readers announce it as a window ("frame"), not as a filler.
class EinstellungsFenster final : public QMainWindow {
    Q_OBJECT
public:
    EinstellungsFenster(AppSettings& settings, EinstellungsSpeicher& speicher, const Schluesselbund& schluesselbund,
        EigeneModiSpeicher& eigeneModi, Desktop& desktop, const Tastenbeschriftung& tasten,
        AllgemeinSeite::Modelle modelle, QWidget* parent = nullptr);

    // Shows the window in front of the others, with the keyboard focus.
    void oeffnen();

    QTabWidget* tabs() const { return m_tabs; }
    AllgemeinSeite* allgemein() const { return m_allgemein; }
    ModiEinstellungen* modi() const { return m_modi; }

private:
    QTabWidget* m_tabs;
    AllgemeinSeite* m_allgemein;
    ModiEinstellungen* m_modi;
};
