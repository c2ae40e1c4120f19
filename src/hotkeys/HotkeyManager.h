#pragma once

#include "core/Mode.h"
#include "platform/Tastatur.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

class AppSettings;
class EinstellungsSpeicher;
class Desktop;
class DictationEngine;
class EigeneModiSpeicher;
class SelektionsAktionen;

// Turns keys into dictation commands: holding right Alt, right Super or right Control
// records (Velo, the mode of the application in front, Polish), Control+Alt with A, E or P
// toggles a dictation in a fixed mode, Control+Alt+S reads the selection aloud,
// Control+Alt+R rewrites it (while the setting allows it). Any other key
// typed while a push-to-talk key is held throws that recording away: the user was typing
// (AltGr+Q for "@"), not dictating. Where the desktop may swallow a release (it does when
// another key was typed meanwhile), a push-to-talk recording without one is thrown away
// after a safety time-out.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    enum Kennung { aufmass = 1, emoji = 2, polnisch = 3, vorlesen = 4, umschreiben = 5 };

    HotkeyManager(Tastatur& tastatur, DictationEngine& engine, const Desktop& desktop, AppSettings& settings,
        const EinstellungsSpeicher& speicher, const EigeneModiSpeicher& eigeneModi, SelektionsAktionen& aktionen,
        std::chrono::milliseconds sicherheitsFrist = std::chrono::minutes(2), QObject* parent = nullptr);

    // `velodikt ptt …`: the desktop's own key bindings drive the dictation. start and stop
    // are press and release, umschalten starts or ends, abbrechen throws the recording away.
    enum class Befehl { start, stop, umschalten, abbrechen };
    // Without a mode: the mode of the application in front (as right Super).
    void befehl(Befehl befehl, std::optional<Mode> mode);

    void install();

    std::optional<Mode> activePushToTalk() const { return m_activePushToTalk; }
    // Clearing it makes the release of a key still held harmless.
    void setActivePushToTalk(std::optional<Mode> mode) { m_activePushToTalk = mode; }
    bool umschreibenRegistriert() const { return m_umschreibenRegistriert; }

private:
    void umschreibenKuerzelAnpassen();
    void modifierGeaendert(const ModifierEreignis& e);
    void pushToTalk(bool unten, Mode mode, int taste);
    void andereTaste();
    void kuerzel(int kennung);
    void starten(const std::optional<Mode>& mode);
    void ohneFreigabe();

    Tastatur& m_tastatur;
    DictationEngine& m_engine;
    const Desktop& m_desktop;
    AppSettings& m_settings;
    const EinstellungsSpeicher& m_speicher;
    const EigeneModiSpeicher& m_eigeneModi;
    SelektionsAktionen& m_aktionen;
    std::optional<Mode> m_activePushToTalk;
    bool m_umschreibenRegistriert = false;
    QTimer m_sicherheit;
};
