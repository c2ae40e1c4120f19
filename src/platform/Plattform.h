#pragma once

#include "Sitzung.h"
#include "Tastenbeschriftung.h"

#include <QObject>
#include <QRegion>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AudioSystem;
class Desktop;
class Ebene;
class EinstellungsSpeicher;
class SecretItems;
class Signalton;
class Sprachmodelle;
class Sprachsynthese;
class Tastatur;
class TrayEintrag;
class Wiedergabe;

// Where the overlay can show itself on this desktop.
struct OverlayFlaeche {
    enum class Art {
        fenster, // a window of its own (X11), above the others
        ebene, // a layer of the compositor, while `ebene` offers one; else nothing is shown: a
               // window of ours would take the focus from the one dictated into
    };
    Art art = Art::fenster;
    Ebene* ebene = nullptr;
    // Fenster: whether translucent pixels show what is below (a compositing manager runs now).
    std::function<bool()> durchsichtig;
    // Fenster: limits the clicks the window takes to a region; elsewhere they go below.
    std::function<void(quintptr fenster, const QRegion& flaeche)> eingabeFlaeche;
};

// Every platform service the program uses, built here and only here. The session's: the
// desktop (window in front, clipboard, keys sent, fields), the keyboard (push-to-talk and
// shortcuts), where the overlay shows itself and what this desktop cannot do. Those of any
// session, the command line's too: settings store, keyring, sound system, speech models,
// playback, signal tone, voice and tray item. The only place that names an implementation.
class Plattform : public QObject {
    Q_OBJECT
public:
    // Before the QApplication: chooses Qt's window system for the session (GNOME: its X
    // server, which lets us at the clipboard and above other windows) and checks that it
    // answers. Otherwise the message for the user.
    static std::optional<QString> vorbereiten();
    // The implementations for this session; after the QApplication.
    static std::unique_ptr<Plattform> fuerSitzung();
    // The key names where the desktop binds no keys for us (GNOME: a shortcut of the
    // user's own runs `velodikt ptt`).
    static Tastenbeschriftung tastenOhneBindung();
    ~Plattform() override;

    // The settings file of this user (defaults.json in their configuration folder).
    static QString einstellungsDatei();
    static std::unique_ptr<EinstellungsSpeicher> einstellungen(const QString& datei = einstellungsDatei());
    static std::unique_ptr<SecretItems> geheimnisse();
    static std::unique_ptr<AudioSystem> audio();
    // The speech models on this computer, for the recognition on it.
    static std::shared_ptr<Sprachmodelle> sprachmodelle();
    static std::unique_ptr<Wiedergabe> wiedergabe();
    // `ersatz` rings where the sound server cannot.
    static std::unique_ptr<Signalton> signalton(std::function<void()> ersatz);
    // The voice of this computer.
    static std::unique_ptr<Sprachsynthese> stimme();
    static std::unique_ptr<TrayEintrag> trayEintrag();

    Desktop& desktop() { return *m_desktop; }
    Tastatur& tastatur() { return *m_tastatur; }
    const OverlayFlaeche& overlay() const { return m_overlay; }

    // What this desktop cannot do, in the user's words, once it is known (a compositor or a
    // portal answers later); `melden` is called each time something turns out missing.
    void einschraenkungenMelden(std::function<void(const QStringList&)> melden);
    // Whether a hint can be shown above the windows.
    bool hinweiseSichtbar() const;

    // At quit: gives back what the desktop keeps for us; ruhig() once its answers are in.
    void beenden();
    bool beschaeftigt() const;

Q_SIGNALS:
    void ruhig();

private:
    struct Teile;
    explicit Plattform(std::unique_ptr<Teile> teile);
    void wennBereit();
    void tastenPruefen();
    QString ohneTasten() const;

    std::unique_ptr<Teile> m_teile;
    Desktop* m_desktop = nullptr;
    Tastatur* m_tastatur = nullptr;
    OverlayFlaeche m_overlay;
    std::function<void(const QStringList&)> m_melden;
};
