/*
 * Picks the concrete classes behind the platform interfaces and wires them together. vorbereiten()
 * runs before the QApplication because it may still switch Qt to xcb; fuerSitzung() runs after it,
 * fills a Teile for the detected session and hands that to the constructor, which derives the
 * desktop, keyboard and overlay from it. Limits of the desktop are reported later through one
 * stored callback, since the compositor and the portal answer in their own time. The static
 * factories for settings, sound, keyring and the like need no session object.
 */
#include "Plattform.h"

#include "Desktop.h"
#include "Log.h"
#include "Tastatur.h"
#include "freedesktop/PortalEingabe.h"
#include "freedesktop/PortalTastatur.h"
#include "freedesktop/StatusNotifierItem.h"
#include "linux/CanberraSignalton.h"
#include "linux/EspeakStimme.h"
#include "linux/JsonEinstellungsSpeicher.h"
#include "linux/LibsecretItems.h"
#include "linux/PocketSphinxModelle.h"
#include "linux/PulseAudioSystem.h"
#include "linux/PulseWiedergabe.h"
#include "wayland/EbenenFlaeche.h"
#include "wayland/KWinFenster.h"
#include "wayland/SwayFenster.h"
#include "wayland/SwayIpc.h"
#include "wayland/SwayTastatur.h"
#include "wayland/WaylandDesktop.h"
#include "wayland/WaylandVerbindung.h"
#include "x11/X11Desktop.h"
#include "x11/X11Display.h"
#include "x11/X11Tastatur.h"

#include <QDBusConnection>
#include <QGuiApplication>

QString Plattform::einstellungsDatei()
{
    return JsonEinstellungsSpeicher::standardPath();
}

std::unique_ptr<EinstellungsSpeicher> Plattform::einstellungen(const QString& datei)
{
    return std::make_unique<JsonEinstellungsSpeicher>(datei);
}

std::unique_ptr<SecretItems> Plattform::geheimnisse()
{
    return std::make_unique<LibsecretItems>();
}

std::unique_ptr<AudioSystem> Plattform::audio()
{
    return std::make_unique<PulseAudioSystem>();
}

std::shared_ptr<Sprachmodelle> Plattform::sprachmodelle()
{
    return std::make_shared<PocketSphinxModelle>();
}

std::unique_ptr<Wiedergabe> Plattform::wiedergabe()
{
    return std::make_unique<PulseWiedergabe>();
}

std::unique_ptr<Signalton> Plattform::signalton(std::function<void()> ersatz)
{
    return std::make_unique<CanberraSignalton>(std::move(ersatz));
}

std::unique_ptr<Sprachsynthese> Plattform::stimme()
{
    return std::make_unique<EspeakStimme>();
}

std::unique_ptr<TrayEintrag> Plattform::trayEintrag()
{
    return std::make_unique<StatusNotifierItem>();
}

Tastenbeschriftung Plattform::tastenOhneBindung()
{
    Tastenbeschriftung t;
    t.velo = QStringLiteral("eigenes Tastenkürzel");
    t.veloHalten = QStringLiteral("Eigenes Tastenkürzel drücken");
    t.app = QStringLiteral("eigenes Tastenkürzel (--mode app)");
    t.appHalten = QStringLiteral("Eigenes Tastenkürzel (--mode app) drücken");
    t.polnischHalten.clear();
    return t;
}

namespace {

// A desktop that tells us no keys: dictation through `velodikt ptt` only.
class OhneTastatur final : public Tastatur {
public:
    explicit OhneTastatur(Tastenbeschriftung beschriftung = {})
        : m_beschriftung(std::move(beschriftung))
    { }
    // Answers ok although no key gets bound, so a caller sees no failed registration; the user
    // learns of the missing keys through einschraenkungenMelden().
    KuerzelAnmeldung registrieren(Qt::Key, int) override { return KuerzelAnmeldung::ok; }
    void freigeben(int) override { }
    Tastenbeschriftung beschriftung() const override { return m_beschriftung; }

private:
    Tastenbeschriftung m_beschriftung;
};

} // namespace

// Owns everything built for one session. Members are destroyed in reverse order, so keyboard,
// desktop and layer go before the window source, sway's IPC and the Wayland connection they were
// built on. Keep that order when adding a member.
struct Plattform::Teile {
    Sitzung::Art art = Sitzung::Art::x11;
    bool xwayland = false; // GNOME: X11 through Xwayland
    // A Wayland session's own compositor connection and sway's IPC, before all that use them.
    std::unique_ptr<WaylandVerbindung> wayland;
    std::unique_ptr<SwayIpc> swayIpc;
    std::unique_ptr<Fensterquelle> fensterquelle; // sway's or KWin's
    std::unique_ptr<EbenenFlaeche> ebene;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Tastatur> tastatur;
    PortalTastatur* portalTastatur = nullptr; // `tastatur` on KDE Plasma
};

std::optional<QString> Plattform::vorbereiten()
{
    // GNOME lets no Wayland program of ours at the clipboard or above the other windows;
    // its X server (Xwayland) does both, and mutter carries the clipboard over.
    bool pruefen = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    // This overrides even a QT_QPA_PLATFORM set by the user, and the check is then made for the X
    // server. In other sessions a platform chosen by the user skips the check.
    if (Sitzung::art() == Sitzung::Art::gnome && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        pruefen = true;
    }
    // Without a display QApplication would abort with a terse message of its own.
    if (!pruefen)
        return std::nullopt;
    QString grund;
    // On GNOME the variable has just become xcb, so the X server is tested although the session is
    // a Wayland one.
    if (Sitzung::wayland() && qEnvironmentVariable("QT_QPA_PLATFORM") != QStringLiteral("xcb")) {
        if (!WaylandVerbindung::erreichbar())
            return QStringLiteral("Velodikt braucht eine grafische Sitzung (X11 oder Wayland). Der "
                                  "Wayland-Compositor „%1“ antwortet nicht.")
                .arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
    } else if (!X11Display::erreichbar(grund)) {
        return QStringLiteral("Velodikt braucht eine grafische Sitzung (X11 oder Wayland). %1").arg(grund);
    }
    return std::nullopt;
}

std::unique_ptr<Plattform> Plattform::fuerSitzung()
{
    auto t = std::make_unique<Teile>();
    t->art = Sitzung::art();
    // Both conditions matter: without a DISPLAY, vorbereiten() leaves Qt's platform alone, and a
    // GNOME session on another Qt platform takes the compositor path below.
    if (t->art == Sitzung::Art::gnome && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // Xwayland's clipboard and windows, GNOME's remote desktop for the paste keys; no keys
        // reach us: dictation through the desktop's own shortcuts (velodikt ptt).
        qCInfo(lcApp).noquote() << QStringLiteral("Wayland-Sitzung (GNOME) über Xwayland");
        t->xwayland = true;
        t->desktop = std::make_unique<X11Desktop>(std::make_unique<PortalEingabe>(QDBusConnection::sessionBus()));
        t->tastatur = std::make_unique<OhneTastatur>(tastenOhneBindung());
        return std::unique_ptr<Plattform>(new Plattform(std::move(t)));
    }
    if (t->art != Sitzung::Art::x11)
        t->wayland = WaylandVerbindung::oeffnen();
    // Reached without a connection in an X11 session, and also when oeffnen() gave none; both get
    // the X11 classes. From here on, a set wayland implies a set ebene, which wennBereit() relies
    // on.
    if (!t->wayland) {
        t->desktop = std::make_unique<X11Desktop>();
        t->tastatur = std::make_unique<X11Tastatur>();
        return std::unique_ptr<Plattform>(new Plattform(std::move(t)));
    }
    qCInfo(lcApp).noquote() << QStringLiteral("Wayland-Sitzung (%1)").arg(Sitzung::name(t->art));
    std::unique_ptr<Tastensender> tasten;
    if (t->art == Sitzung::Art::sway) {
        t->swayIpc = std::make_unique<SwayIpc>(qEnvironmentVariable("SWAYSOCK"));
        t->fensterquelle = std::make_unique<SwayFenster>(*t->swayIpc);
    } else if (t->art == Sitzung::Art::kde) {
        // KWin offers no virtual keyboard; its portal types for us.
        t->fensterquelle = std::make_unique<KWinFenster>(QDBusConnection::sessionBus());
        tasten = std::make_unique<PortalEingabe>(QDBusConnection::sessionBus());
    }
    // The window source is null except on sway and KDE Plasma, and the key sender is null except
    // on KDE Plasma. The desktop gets the window source as a plain pointer; Teile keeps ownership.
    t->desktop = std::make_unique<WaylandDesktop>(*t->wayland, t->fensterquelle.get(), std::move(tasten));
    t->ebene = std::make_unique<EbenenFlaeche>(*t->wayland);
    if (t->swayIpc) {
        t->tastatur = std::make_unique<SwayTastatur>(*t->swayIpc);
    } else if (t->art == Sitzung::Art::kde) {
        auto portal = std::make_unique<PortalTastatur>(QDBusConnection::sessionBus());
        // Kept before the move, because the Tastatur pointer no longer gives access to the
        // portal's state and bindings that tastenPruefen() reads.
        t->portalTastatur = portal.get();
        t->tastatur = std::move(portal);
    } else {
        t->tastatur = std::make_unique<OhneTastatur>();
    }
    return std::unique_ptr<Plattform>(new Plattform(std::move(t)));
}

// Reads from m_teile, not from the parameter, which is empty after the move. This works because
// the header declares m_teile before the two pointers.
Plattform::Plattform(std::unique_ptr<Teile> teile)
    : m_teile(std::move(teile))
    , m_desktop(m_teile->desktop.get())
    , m_tastatur(m_teile->tastatur.get())
{
    // The layer is chosen as soon as its object exists, even if the compositor turns out not to
    // offer one; the overlay then shows nothing instead of falling back to a window.
    if (m_teile->ebene) {
        m_overlay.art = OverlayFlaeche::Art::ebene;
        m_overlay.ebene = m_teile->ebene.get();
    } else {
        m_overlay.durchsichtig = X11Display::compositorLaeuft;
        m_overlay.eingabeFlaeche = X11Display::eingabeFlaeche;
    }
    // Fires after any answer that leaves nothing waiting, so ruhig() can also come before
    // beenden(). Without sway's IPC it is not emitted at all: ask beschaeftigt() before waiting
    // for it.
    if (m_teile->swayIpc)
        connect(m_teile->swayIpc.get(), &SwayIpc::beantwortet, this, [this] {
            if (!beschaeftigt())
                Q_EMIT ruhig();
        });
}

// Defined here because destroying the unique_ptr needs the complete Teile, which the header only
// declares.
Plattform::~Plattform() = default;

bool Plattform::hinweiseSichtbar() const
{
    // With a layer, the answer follows verfuegbar() at the moment of the call, so it should not be
    // kept from an early query.
    return m_teile->xwayland || (m_teile->ebene && m_teile->ebene->verfuegbar());
}

void Plattform::einschraenkungenMelden(std::function<void(const QStringList&)> melden)
{
    // Stored first, since tastenPruefen() and wennBereit() may call it before this method returns.
    m_melden = std::move(melden);
    if (m_teile->xwayland) {
        const QString desktop = Sitzung::name(m_teile->art);
        m_melden({ohneTasten(),
            QStringLiteral("%1 fragt einmal je Anmeldung, ob Velodikt die Tastatur fernsteuern darf – erlauben, "
                           "damit Diktate eingefügt werden.")
                .arg(desktop)});
        return;
    }
    if (!m_teile->wayland)
        return;
    // Connected before the first check, so a state reached already and one reached later are both
    // seen.
    if (m_teile->portalTastatur) {
        connect(m_teile->portalTastatur, &PortalTastatur::zustandGeaendert, this, &Plattform::tastenPruefen);
        tastenPruefen();
    }
    // What the compositor offers is known once it has answered.
    if (!m_teile->wayland->bereit()) {
        // Single-shot, so a later bereitGeworden does not report the same gaps again.
        connect(m_teile->wayland.get(), &WaylandVerbindung::bereitGeworden, this, &Plattform::wennBereit,
            Qt::SingleShotConnection);
        return;
    }
    wennBereit();
}

void Plattform::wennBereit()
{
    // Gathers the gaps into one list, so the user gets them in a single call. A compositor with
    // neither keys, clipboard nor layer yields three sentences; a missing clipboard hides the one
    // about sending keys, which speaks of text left in the clipboard. A key sender still pending
    // is not counted as missing.
    const QString desktop = Sitzung::name(m_teile->art);
    QStringList fehlt;
    // The portal's keys are known later (tastenPruefen).
    if (!m_teile->swayIpc && !m_teile->portalTastatur)
        fehlt << ohneTasten();
    if (!m_desktop->kannZwischenablage())
        fehlt << QStringLiteral("%1 lässt Velodikt nicht an die Zwischenablage – Diktate werden nicht eingefügt.")
                     .arg(desktop);
    else if (!m_desktop->kannTastenSenden() && !m_desktop->tastenAusstehend())
        fehlt << QStringLiteral("%1 lässt Velodikt keine Tasten senden – der Text bleibt in der Zwischenablage.")
                     .arg(desktop);
    if (!m_teile->ebene->verfuegbar())
        fehlt << QStringLiteral("%1 bietet Velodikt keine Ebene über den Fenstern – beim Diktat ist nichts zu sehen.")
                     .arg(desktop);
    if (!fehlt.isEmpty() && m_melden)
        m_melden(fehlt);
}

// Runs once at registration and again on each state change, so it can report repeatedly. While the
// portal is neither failed nor ready it says nothing; when ready, it complains only if "velo" has
// no key.
void Plattform::tastenPruefen()
{
    const QString desktop = Sitzung::name(m_teile->art);
    PortalTastatur& portal = *m_teile->portalTastatur;
    if (portal.zustand() == PortalTastatur::Zustand::fehlgeschlagen)
        m_melden({ohneTasten()});
    else if (portal.zustand() == PortalTastatur::Zustand::bereit
        && portal.belegung().value(QStringLiteral("velo")).isEmpty())
        m_melden({QStringLiteral("%1 hat für „Diktieren (halten)“ keine Taste vergeben – in den "
                                 "Systemeinstellungen unter „Kurzbefehle“ bei „velodikt“ eine wählen.")
                      .arg(desktop)});
}

QString Plattform::ohneTasten() const
{
    return QStringLiteral("%1 meldet Velodikt keine Tasten – Diktat über eigene Tastenkürzel mit „velodikt ptt "
                          "toggle“ (siehe README).")
        .arg(Sitzung::name(m_teile->art));
}

void Plattform::beenden()
{
    m_tastatur->beenden();
}

bool Plattform::beschaeftigt() const
{
    // False at once where there is no sway IPC, so quitting need not wait there.
    return m_teile->swayIpc && m_teile->swayIpc->wartet();
}
