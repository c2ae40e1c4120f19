/*
 * Turns key events, registered shortcuts and outside commands into calls on the dictation engine
 * and the selection actions. Modifier events are sorted first: Fn is timed as a tap, three
 * right-hand modifiers act as push-to-talk. Most reactions to the keyboard are queued, so they run
 * after its signal has returned and in the order the keys came. m_activePushToTalk records which
 * held key owns the recording; it decides whether a release, another key or a timeout may end it.
 * Nothing is listened to until install() is called.
 */
#include "HotkeyManager.h"

#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/SelektionsAktionen.h"
#include "modes/AppModus.h"
#include "platform/DefaultsStore.h"
#include "platform/Log.h"

namespace {

constexpr int fnTaste = 63;
// A tap must be shorter than this; a longer hold of Fn does nothing.
constexpr double fnTippSekunden = 0.5;

// Key codes of the letters at the ANSI positions.
constexpr int tasteA = 0;
constexpr int tasteS = 1;
constexpr int tasteE = 14;
constexpr int tasteR = 15;
constexpr int tasteP = 35;

char buchstabe(HotkeyManager::Kennung kennung)
{
    switch (kennung) {
    case HotkeyManager::aufmass:
        return 'A';
    case HotkeyManager::emoji:
        return 'E';
    case HotkeyManager::polnisch:
        return 'P';
    case HotkeyManager::vorlesen:
        return 'S';
    case HotkeyManager::umschreiben:
        return 'R';
    }
    return '?';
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

HotkeyManager::HotkeyManager(Tastatur& tastatur, DictationEngine& engine, const Desktop& desktop,
    DefaultsStore& defaults, SelektionsAktionen& aktionen, std::chrono::milliseconds sicherheitsFrist, QObject* parent)
    : QObject(parent)
    , m_tastatur(tastatur)
    , m_engine(engine)
    , m_desktop(desktop)
    , m_defaults(defaults)
    , m_aktionen(aktionen)
{
    // Single shot: it is started anew for a held key and runs out only if nothing stops it.
    m_sicherheit.setSingleShot(true);
    m_sicherheit.setInterval(sicherheitsFrist);
    connect(&m_sicherheit, &QTimer::timeout, this, &HotkeyManager::ohneFreigabe);
}

void HotkeyManager::install()
{
    connect(&m_tastatur, &Tastatur::modifierGeaendert, this, &HotkeyManager::handleFlags);
    connect(&m_tastatur, &Tastatur::tasteGedrueckt, this, &HotkeyManager::andereTaste);
    connect(&m_tastatur, &Tastatur::kuerzelGedrueckt, this, [this](int kennung) {
        // Queued, so the work begins after the keyboard's signal handler has returned.
        QMetaObject::invokeMethod(
            this, [this, kennung] { kuerzel(kennung); }, Qt::QueuedConnection);
    });
    // Another program may own a shortcut; the others still work, and the log says which.
    const std::pair<int, Kennung> feste[]
        = {{tasteA, aufmass}, {tasteE, emoji}, {tasteP, polnisch}, {tasteS, vorlesen}};
    // A status of 0 means registered; anything else is logged and the loop goes on.
    for (const auto& [taste, kennung] : feste)
        if (const int status = m_tastatur.registrieren(taste, kennung); status != 0)
            qCCritical(lcHotkeys).noquote() << QStringLiteral("Strg+Alt+%1 nicht verfügbar (Status %2) – %3")
                                                   .arg(QLatin1Char(buchstabe(kennung)))
                                                   .arg(status)
                                                   .arg(ohneKuerzel(kennung));
    // Registered apart from the fixed ones, because a setting can switch it on and off while the
    // program runs.
    umschreibenKuerzelAnpassen();
    connect(
        &m_defaults, &DefaultsStore::changed, this, &HotkeyManager::umschreibenKuerzelAnpassen, Qt::QueuedConnection);
}

// Runs at install and after any settings change, so it must bear repeated calls: the flag prevents
// a second registration and a release without one. After a failed registration the flag stays
// false, so the next change tries again.
void HotkeyManager::umschreibenKuerzelAnpassen()
{
    // A setting that was never stored counts as on.
    if (m_defaults.boolValue(SettingsKey::auswahlUmschreiben).value_or(true)) {
        if (m_umschreibenRegistriert)
            return;
        const int status = m_tastatur.registrieren(tasteR, umschreiben);
        m_umschreibenRegistriert = status == 0;
        if (status != 0)
            qCCritical(lcHotkeys).noquote()
                << QStringLiteral("Strg+Alt+R nicht verfügbar (Status %1) – Markierung umschreiben aus").arg(status);
    } else if (m_umschreibenRegistriert) {
        m_tastatur.freigeben(umschreiben);
        m_umschreibenRegistriert = false;
    }
}

void HotkeyManager::handleFlags(const ModifierEreignis& e)
{
    if (e.keyCode == fnTaste) {
        handleFn(e);
        return;
    }
    // Another modifier going down or up while Fn is held means that Fn is not being tapped alone.
    m_fnGedruecktSeit.reset();

    Mode mode;
    // The event does not say pressed or released. The bit for this very key does: key code 61 with
    // rechteOption set is a press, without it a release.
    std::uint64_t eigenesBit = 0;
    switch (e.keyCode) {
    case 61:
        mode = Mode::normal;
        eigenesBit = TastenFlag::rechteOption;
        break;
    case 54:
        mode = Mode::plus;
        eigenesBit = TastenFlag::rechterBefehl;
        break;
    case 62:
        mode = Mode::polnisch;
        eigenesBit = TastenFlag::rechteControl;
        break;
    default:
        return;
    }
    const bool unten = e.flags & eigenesBit;
    // Control+Option shortcuts being typed are not push-to-talk.
    if (unten && e.keyCode != 62 && (e.flags & TastenFlag::control))
        return;
    if (unten && e.keyCode == 62 && (e.flags & TastenFlag::option))
        return;
    // The right Command key carries Mode::plus only as a mark to match its release with its press;
    // the recording's mode is chosen from the foremost application.
    const bool rechterBefehl = e.keyCode == 54;
    QMetaObject::invokeMethod(
        this, [this, unten, mode, rechterBefehl] { pushToTalk(unten, mode, rechterBefehl); }, Qt::QueuedConnection);
}

void HotkeyManager::handleFn(const ModifierEreignis& e)
{
    if (e.flags & TastenFlag::function) {
        constexpr std::uint64_t andere
            = TastenFlag::shift | TastenFlag::control | TastenFlag::option | TastenFlag::command;
        // Fn pressed together with another modifier is a combination, so no start time is kept.
        if (e.flags & andere)
            m_fnGedruecktSeit.reset();
        else
            m_fnGedruecktSeit = e.zeit;
        return;
    }
    // Empty when another key came in between, so this release is no tap.
    if (!m_fnGedruecktSeit)
        return;
    // Takes the time and clears it in one step. Pressed at 10.0 and released at 10.3 gives 0.3, a
    // tap; released at 10.5 it gives 0.5, which is not.
    const double seit = *std::exchange(m_fnGedruecktSeit, std::nullopt);
    if (e.zeit - seit < fnTippSekunden)
        QMetaObject::invokeMethod(
            this, [this] { fnTipp(); }, Qt::QueuedConnection);
}

void HotkeyManager::pushToTalk(bool unten, Mode mode, bool rechterBefehl)
{
    if (!unten) {
        // Only the key that owns the recording may end it. With right Option held, pressing and
        // releasing right Command changes nothing.
        if (m_activePushToTalk != mode)
            return;
        m_activePushToTalk.reset();
        m_sicherheit.stop();
        m_engine.stopAndProcess();
        return;
    }
    // A press during a recording or its processing is ignored and does not become the owner, so
    // its release is ignored too.
    if (m_activePushToTalk || m_engine.isRecording() || m_engine.isProcessing())
        return;
    m_activePushToTalk = mode;
    starten(rechterBefehl ? std::nullopt : std::optional(mode));
    // The timer runs only where a release can get lost, and only if the engine really began to
    // record.
    if (m_tastatur.freigabeKannFehlen() && m_engine.isRecording())
        m_sicherheit.start();
}

void HotkeyManager::starten(const std::optional<Mode>& mode)
{
    if (mode)
        m_engine.startRecording(*mode);
    else
        m_engine.startRecording(AppModus::wahlFuerVorderste(m_desktop));
}

// Runs when a held key's release has not come in time. The recording is thrown away, not
// processed, since nobody signalled its end.
void HotkeyManager::ohneFreigabe()
{
    if (!m_activePushToTalk)
        return;
    m_activePushToTalk.reset();
    if (!m_engine.isRecording())
        return;
    qCWarning(lcHotkeys) << "Push-to-talk ohne Loslassen – Aufnahme verworfen";
    m_engine.verwerfen();
}

// Start does nothing while the engine is busy, stop and cancel do nothing without a recording.
// Toggle depends on the state: recording is ended and processed, processing is left alone, idle
// starts. Without a mode the foremost application decides.
void HotkeyManager::befehl(Befehl befehl, std::optional<Mode> mode)
{
    // A command ends a recording a held key started too; that key's release then does nothing.
    const auto beenden = [this](bool verarbeiten) {
        // With no owner left, the later release fails the comparison in pushToTalk and returns.
        m_activePushToTalk.reset();
        m_sicherheit.stop();
        if (verarbeiten)
            m_engine.stopAndProcess();
        else
            m_engine.verwerfen();
    };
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
    // Any other key cancels a pending Fn tap.
    m_fnGedruecktSeit.reset();
    // A key typed with a push-to-talk key held (AltGr+Q for "@", right Ctrl+C) is typing,
    // not dictation. Queued behind the key-down step, so the recording it started is the
    // one thrown away.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Without a held key this is ordinary typing, and a recording started by shortcut or
            // command goes on.
            if (!m_activePushToTalk)
                return;
            m_activePushToTalk.reset();
            m_sicherheit.stop();
            m_engine.verwerfen();
        },
        Qt::QueuedConnection);
}

void HotkeyManager::fnTipp()
{
    // Reading aloud is not toggled while the microphone records.
    if (m_engine.isRecording())
        return;
    m_aktionen.vorlesenUmschalten();
}

void HotkeyManager::kuerzel(int kennung)
{
    switch (kennung) {
    case aufmass:
    case emoji:
    case polnisch:
        // Any of the three shortcuts ends a running recording, whatever mode it has: one begun
        // with the emoji shortcut can be ended with the Polish one.
        if (m_engine.isRecording())
            m_engine.stopAndProcess();
        else
            m_engine.startRecording(kennung == aufmass ? Mode::aufmass
                    : kennung == emoji                 ? Mode::emoji
                                                       : Mode::polnisch);
        return;
    case vorlesen:
    case umschreiben:
        // A held push-to-talk key was part of the shortcut, so its recording is dropped and the
        // action still runs. A recording begun otherwise is meant: it is finished and processed,
        // and the action is left out this time.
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
