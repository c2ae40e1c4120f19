#pragma once

#include "core/Mode.h"
#include "platform/Tastenbeschriftung.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class AppSettings;
class Besprechung;
class WortVorschlaege;
class DefaultsStore;
class Desktop;
class DictationEngine;
class QVBoxLayout;

// One shortcut with what it does: title above a sub-line, the key combination on the right.
class KuerzelZeile final : public QWidget {
    Q_OBJECT
public:
    KuerzelZeile(const QString& titel, const QString& unterzeile, const QString& combo, QWidget* parent = nullptr);
    // The row of a dictation mode, titled with the mode's name.
    static KuerzelZeile* shortcutRow(Mode mode, const QString& combo);
};

// The tray overview's content, 340 points wide: status, shortcuts, warnings, the last
// result, quit and settings. It keeps no state; every change of what it shows redraws it.
class UebersichtView final : public QWidget {
    Q_OBJECT
public:
    struct Aktionen {
        std::function<void()> beenden;
        // Absent while there is no settings window: the links are left out.
        std::function<void()> einstellungenOeffnen;
    };

    // Without `besprechung` the meeting area is left out, without `vorschlaege` the
    // suggested words.
    UebersichtView(DictationEngine& engine, AppSettings& settings, DefaultsStore& defaults, const Desktop& desktop,
        Tastenbeschriftung tasten, Aktionen aktionen, Besprechung* besprechung = nullptr,
        WortVorschlaege* vorschlaege = nullptr, QWidget* parent = nullptr);

    // Every text the overview shows now, top to bottom (for assistive checks and tests).
    QStringList texte() const;

protected:
    void showEvent(QShowEvent*) override;

private:
    void neuAufbauen();
    void spaeterNeuAufbauen();
    QWidget* besprechungsBereich(const QFont& caption, const QFont& callout);
    void laufzeitZeigen();

    DictationEngine& m_engine;
    AppSettings& m_settings;
    DefaultsStore& m_defaults;
    const Desktop& m_desktop;
    const Tastenbeschriftung m_tasten;
    Aktionen m_aktionen;
    Besprechung* m_besprechung;
    WortVorschlaege* m_vorschlaege;
    QTimer m_laufzeit; // the running meeting's line, once a second
    QVBoxLayout* m_aussen;
    QWidget* m_inhalt = nullptr; // rebuilt whole on every change
    QVBoxLayout* m_spalte = nullptr;
    bool m_aufbauGeplant = false;
};
