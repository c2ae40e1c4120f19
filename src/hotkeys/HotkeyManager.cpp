/*
 * Turns keyboard events and external commands into calls on the dictation engine and the selection
 * actions. Modifier keys, shortcuts and other typed keys are posted to this object's event queue,
 * so they are handled in the order they came and after the emitting call has returned. They share
 * m_activePushToTalk: a key-down sets it, the matching release needs it, and whoever ends the
 * recording early clears it so that the release does nothing. The safety timer runs alongside it.
 * install() has to be called before any key has an effect.
 */
#include "HotkeyManager.h"

#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/SelektionsAktionen.h"
#include "modes/AppModus.h"
#include "modes/EigeneModi.h"
#include "platform/EinstellungsSpeicher.h"
#include "platform/Log.h"

namespace {

// Qt::Key_A to Qt::Key_Z have the values of the ASCII capitals, so install() can print the result
// as a letter: QChar(Qt::Key_S) is "S".
Qt::Key buchstabe(HotkeyManager::Kennung kennung)
{
    switch (kennung) {
    case HotkeyManager::aufmass:
        return Qt::Key_A;
    case HotkeyManager::emoji:
        return Qt::Key_E;
    case HotkeyManager::polnisch:
        return Qt::Key_P;
    case HotkeyManager::vorlesen:
        return Qt::Key_S;
    case HotkeyManager::umschreiben:
        return Qt::Key_R;
    }
    return Qt::Key_unknown;
}

// What the user is left without.
QString ohneKuerzel(HotkeyManager::Kennung kennung)
{
    switch (kennung) {
    case HotkeyManager::aufmass:
        return QStringLiteral("Aufmaß-Diktat per Kürzel aus");
    case HotkeyManager::emoji:
        return QStringLiteral("Emoji-Diktat per Kürzel aus");
    case HotkeyManager::polnisch:
        return QStringLiteral("Polnisch-Diktat per Kürzel aus");
    case HotkeyManager::vorlesen:
        return QStringLiteral("Vorlesen per Kürzel aus");
    case HotkeyManager::umschreiben:
        return QStringLiteral("Markierung umschreiben aus");
    }
    return {};
}

} // namespace

HotkeyManager::HotkeyManager(Tastatur& tastatur, DictationEngine& engine, const Desktop& desktop, AppSettings& settings,
    const EinstellungsSpeicher& speicher, const EigeneModiSpeicher& eigeneModi, SelektionsAktionen& aktionen,
    std::chrono::milliseconds sicherheitsFrist, QObject* parent)
    : QObject(parent)
    , m_tastatur(tastatur)
    , m_engine(engine)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_speicher(speicher)
    , m_eigeneModi(eigeneModi)
    , m_aktionen(aktionen)
{
    // Single shot, because one press gets one time-out: pushToTalk() starts it, and every ordinary
    // end of the recording there, in befehl() or in andereTaste() stops it.
    m_sicherheit.setSingleShot(true);
    m_sicherheit.setInterval(sicherheitsFrist);
    connect(&m_sicherheit, &QTimer::timeout, this, &HotkeyManager::ohneFreigabe);
}

void HotkeyManager::install()
{
    connect(&m_tastatur, &Tastatur::modifierGeaendert, this, &HotkeyManager::modifierGeaendert);
    connect(&m_tastatur, &Tastatur::tasteGedrueckt, this, &HotkeyManager::andereTaste);
    connect(&m_tastatur, &Tastatur::kuerzelGedrueckt, this, [this](int kennung) {
        QMetaObject::invokeMethod(
            this, [this, kennung] { kuerzel(kennung); }, Qt::QueuedConnection);
    });
    // Another program may own a shortcut; the others still work, and the log says which.
    for (const Kennung kennung : {aufmass, emoji, polnisch, vorlesen})
        if (const auto anmeldung = m_tastatur.registrieren(buchstabe(kennung), kennung);
            anmeldung != KuerzelAnmeldung::ok)
            qCCritical(lcHotkeys).noquote()
                << QStringLiteral("Strg+Alt+%1 nicht verfügbar (%2) – %3")
                       .arg(QChar(buchstabe(kennung)), wort(anmeldung), ohneKuerzel(kennung));
    // The rewrite shortcut is not in the loop above because it depends on a setting. The signal
    // reports later changes only, so the present value is applied here once.
    umschreibenKuerzelAnpassen();
    connect(&m_settings, &AppSettings::auswahlUmschreibenChanged, this, &HotkeyManager::umschreibenKuerzelAnpassen,
        Qt::QueuedConnection);
}

// Brings the registration in line with the setting and may be called repeatedly. A refused
// registration leaves the flag false, so the next call with the setting on tries again.
void HotkeyManager::umschreibenKuerzelAnpassen()
{
    if (m_settings.auswahlUmschreiben()) {
        if (m_umschreibenRegistriert)
            return;
        const KuerzelAnmeldung anmeldung = m_tastatur.registrieren(Qt::Key_R, umschreiben);
        m_umschreibenRegistriert = anmeldung == KuerzelAnmeldung::ok;
        if (!m_umschreibenRegistriert)
            qCCritical(lcHotkeys).noquote()
                << QStringLiteral("Strg+Alt+R nicht verfügbar (%1) – Markierung umschreiben aus").arg(wort(anmeldung));
    } else if (m_umschreibenRegistriert) {
        m_tastatur.freigeben(umschreiben);
        m_umschreibenRegistriert = false;
    }
}

void HotkeyManager::modifierGeaendert(const ModifierEreignis& e)
{
    Mode mode;
    switch (e.taste) {
    case KEY_RIGHTALT:
        mode = Mode::normal;
        break;
    case KEY_RIGHTMETA:
        // For right Super this mode only pairs the press with its release; pushToTalk() lets the
        // application in front decide what is recorded.
        mode = Mode::plus;
        break;
    case KEY_RIGHTCTRL:
        mode = Mode::polnisch;
        break;
    default:
        return;
    }
    // Control+Alt shortcuts being typed are not push-to-talk.
    const Qt::KeyboardModifier anderer = e.taste == KEY_RIGHTCTRL ? Qt::AltModifier : Qt::ControlModifier;
    // Only a press is filtered. A release passes even with the other modifier down, or the
    // recording it should end would run on. Right Control checks for Alt because it is a Control
    // key itself.
    if (e.unten && e.gehalten.testFlag(anderer))
        return;
    const bool unten = e.unten;
    const int taste = e.taste;
    QMetaObject::invokeMethod(
        this, [this, unten, mode, taste] { pushToTalk(unten, mode, taste); }, Qt::QueuedConnection);
}

void HotkeyManager::pushToTalk(bool unten, Mode mode, int taste)
{
    if (!unten) {
        // An empty optional equals no mode, so a release after an early end stops here. So does
        // that of a second key: with right Alt held, right Super down is refused below, and its
        // release (plus, not normal) leaves the recording alone.
        if (m_activePushToTalk != mode)
            return;
        m_activePushToTalk.reset();
        m_sicherheit.stop();
        m_engine.stopAndProcess();
        return;
    }
    if (m_activePushToTalk || m_engine.isRecording() || m_engine.isProcessing())
        return;
    m_activePushToTalk = mode;
    // Our key, not a lone Alt for the menu bar or a lone Super for the launcher.
    m_tastatur.alleinMaskieren(taste);
    starten(taste == KEY_RIGHTMETA ? std::nullopt : std::optional(mode));
    // Asked after the start: when no recording came about, there is nothing to time out.
    if (m_tastatur.freigabeKannFehlen() && m_engine.isRecording())
        m_sicherheit.start();
}

// Push-to-talk passes normal, Polish or nothing; the custom mode arrives here through befehl().
// Nothing means the application in front is looked up at this moment.
void HotkeyManager::starten(const std::optional<Mode>& mode)
{
    if (mode == Mode::eigen)
        m_engine.startRecording(EigeneModi::aktiveWahl(m_eigeneModi)); // the custom mode the user chose last
    else if (mode)
        m_engine.startRecording(*mode);
    else
        m_engine.startRecording(AppModus::wahlFuerVorderste(m_speicher, m_eigeneModi, m_desktop));
}

void HotkeyManager::ohneFreigabe()
{
    // The state is cleared before the recording is thrown away, so a release that does arrive late
    // finds no matching mode and processes nothing.
    if (!m_activePushToTalk)
        return;
    m_activePushToTalk.reset();
    if (!m_engine.isRecording())
        return;
    qCWarning(lcHotkeys) << "Push-to-talk ohne Loslassen – Aufnahme verworfen";
    m_engine.verwerfen();
}

void HotkeyManager::befehl(Befehl befehl, std::optional<Mode> mode)
{
    // A command ends a recording a held key started too; that key's release then does nothing.
    const auto beenden = [this](bool verarbeiten) {
        m_activePushToTalk.reset();
        m_sicherheit.stop();
        if (verarbeiten)
            m_engine.stopAndProcess();
        else
            m_engine.verwerfen();
    };
    // Commands that do not fit the engine's state are dropped: umschalten during processing
    // neither starts nor stops. A recording started here leaves m_activePushToTalk empty, so
    // typing and key releases do not end it.
    switch (befehl) {
    case Befehl::start:
        if (!m_engine.isRecording() && !m_engine.isProcessing())
            starten(mode);
        return;
    case Befehl::stop:
        if (m_engine.isRecording())
            beenden(true);
        return;
    case Befehl::umschalten:
        if (m_engine.isRecording())
            beenden(true);
        else if (!m_engine.isProcessing())
            starten(mode);
        return;
    case Befehl::abbrechen:
        if (m_engine.isRecording())
            beenden(false);
        return;
    }
}

void HotkeyManager::andereTaste()
{
    // A key typed with a push-to-talk key held (AltGr+Q for "@", right Ctrl+C) is typing,
    // not dictation. Queued behind the key-down step, so the recording it started is the
    // one thrown away.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Empty for a dictation started by shortcut or command, which typing must not disturb.
            if (!m_activePushToTalk)
                return;
            m_activePushToTalk.reset();
            m_sicherheit.stop();
            m_engine.verwerfen();
        },
        Qt::QueuedConnection);
}

void HotkeyManager::kuerzel(int kennung)
{
    switch (kennung) {
    case aufmass:
    case emoji:
    case polnisch:
        // Any running recording is ended, whatever its mode: Control+Alt+E finishes one begun with
        // Control+Alt+A instead of starting an emoji dictation.
        if (m_engine.isRecording())
            m_engine.stopAndProcess();
        else
            m_engine.startRecording(kennung == aufmass ? Mode::aufmass
                    : kennung == emoji                 ? Mode::emoji
                                                       : Mode::polnisch);
        return;
    case vorlesen:
    case umschreiben:
        // Pressing Alt before Control can start a push-to-talk recording on the way to the
        // shortcut; that one is discarded and the action goes ahead. A recording begun otherwise
        // is meant as dictation: it is processed, and the action is not run.
        if (m_activePushToTalk) {
            m_engine.verwerfen();
            m_activePushToTalk.reset();
        } else if (m_engine.isRecording()) {
            m_engine.stopAndProcess();
            return;
        }
        if (kennung == vorlesen)
            m_aktionen.vorlesenUmschalten();
        else
            m_aktionen.auswahlUmschreiben();
        return;
    default:
        return;
    }
}
