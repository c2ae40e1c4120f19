#pragma once

#include "platform/Tastenbeschriftung.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class AppSettings;
class Besprechung;
class WortVorschlaege;
class EinstellungsSpeicher;
class Desktop;
class DictationEngine;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QFont;
class QVBoxLayout;

// The tray overview's content, 340 points wide: status, shortcuts, warnings, the last
// result, quit and settings. Built once; every change of what it shows updates it in place.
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
    UebersichtView(DictationEngine& engine, AppSettings& settings, EinstellungsSpeicher& speicher,
        const Desktop& desktop, Tastenbeschriftung tasten, Aktionen aktionen, Besprechung* besprechung = nullptr,
        WortVorschlaege* vorschlaege = nullptr, QWidget* parent = nullptr);

    // Every text the overview shows now, top to bottom (for assistive checks and tests).
    QStringList texte() const;

protected:
    void showEvent(QShowEvent*) override;

private:
    void aufbauen();
    // The overview's parts, top to bottom.
    void kopfBauen(QVBoxLayout* spalte, const QFont& basis);
    void statusBauen(QVBoxLayout* spalte, const QFont& caption);
    void kuerzelBauen(QVBoxLayout* spalte, const QFont& caption);
    void hinweiseBauen(QVBoxLayout* spalte, const QFont& caption, const QFont& callout);
    void ergebnisBauen(QVBoxLayout* spalte, const QFont& caption, const QFont& callout);
    void fussBauen(QVBoxLayout* spalte);
    QWidget* besprechungsBereichAufbauen(const QFont& caption, const QFont& callout);
    void aktualisieren();
    void spaeterAktualisieren();
    void besprechungZeigen();
    void vorschlaegeZeigen();
    void ergebnisZeigen();
    void laufzeitZeigen();

    DictationEngine& m_engine;
    AppSettings& m_settings;
    const Desktop& m_desktop;
    const Tastenbeschriftung m_tasten;
    Aktionen m_aktionen;
    Besprechung* m_besprechung;
    WortVorschlaege* m_vorschlaege;
    QTimer m_laufzeit; // the running meeting's line, once a second
    bool m_aktualisierungGeplant = false;

    QLabel* m_mic = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_umschreibenZeile = nullptr;
    QWidget* m_keinKey = nullptr;
    QWidget* m_einrichtung = nullptr;
    QLabel* m_einrichtungText = nullptr;
    QWidget* m_tastenGesperrt = nullptr;
    QWidget* m_felderGesperrt = nullptr;

    // The meeting area: one row for each phase, shown as the phase is.
    QWidget* m_laeuftZeile = nullptr;
    QLabel* m_laeuftText = nullptr;
    QWidget* m_verarbeitetZeile = nullptr;
    QProgressBar* m_kreisel = nullptr;
    QLabel* m_verarbeitetText = nullptr;
    QWidget* m_bereit = nullptr;
    QPushButton* m_oeffnen = nullptr;
    QPushButton* m_nachholen = nullptr;
    QPushButton* m_wiederholen = nullptr;
    QLabel* m_besprechungsFehler = nullptr;
    QPushButton* m_kopieren = nullptr;

    QWidget* m_vorschlagsBereich = nullptr;
    QVBoxLayout* m_vorschlagsZeilen = nullptr;
    QStringList m_gezeigteVorschlaege;

    QWidget* m_ergebnisBereich = nullptr;
    QScrollArea* m_ergebnisRahmen = nullptr;
    QLabel* m_ergebnis = nullptr;
};
