#pragma once

#include "platform/Tastatur.h"

#include <QHash>
#include <QSet>
#include <memory>

class QSocketNotifier;
struct _XDisplay;

// The keyboard of an X11 session, on a connection of its own.
//
// Modifier changes come from XInput2 raw key events on the root window (nothing is
// grabbed, so typing elsewhere is never blocked). The physical keys are found by their
// XKB names, so right Alt is the same key on every layout (AltGr on German ones); a new
// keymap (the user switched layouts) is read again.
// Shortcuts are key grabs with Control+Alt on the keys at the letters' US positions, with
// every CapsLock/NumLock variant; a grab another client holds gives `belegt`.
class X11Tastatur final : public Tastatur {
    Q_OBJECT
public:
    // `display` is the X display name; empty means $DISPLAY.
    explicit X11Tastatur(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11Tastatur() override;

    // Whether the connection and XInput 2.2 are there; without them nothing arrives.
    bool verfuegbar() const { return m_verfuegbar; }

    KuerzelAnmeldung registrieren(Qt::Key buchstabe, int kennung) override;
    void freigeben(int kennung) override;
    // Presses and releases, through XTest, a key the keymap leaves empty: applications and
    // window managers count it as another key (so the modifier's release is no longer
    // alone), yet it types nothing, is no modifier and switches nothing. Its own events are
    // not reported back as typing.
    void alleinMaskieren(int taste) override;
    // The X keycode used for that: the highest one the keymap leaves empty; 0 without one.
    int maskenTaste() const { return m_maske; }

private:
    struct Modifiertaste {
        int taste; // evdev code
        Qt::KeyboardModifier modifier;
    };

    // Which physical keys are which, for the keymap the server has now.
    void belegungLesen();
    void keymapGeaendert();
    void ereignisseLesen();
    void rohesEreignis(int xKeycode, bool unten, unsigned long zeit);
    Qt::KeyboardModifiers gehalten() const;
    void grabs(int xKeycode, bool setzen);

    struct DisplayLoeschen {
        void operator()(_XDisplay* d) const;
    };
    std::unique_ptr<_XDisplay, DisplayLoeschen> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_verfuegbar = false;
    int m_xiOpcode = 0;
    int m_xkbEreignis = 0;
    unsigned int m_numLock = 0;
    QHash<int, Modifiertaste> m_modifier; // X keycode → key
    QSet<int> m_andereModifier; // X keycodes of every other modifier (Caps Lock, level shifts …)
    QHash<QByteArray, int> m_positionen; // XKB key name → X keycode
    QSet<int> m_unten; // X keycodes of modifiers held now
    QHash<int, int> m_kuerzel; // identifier → X keycode
    QHash<int, Qt::Key> m_kuerzelBuchstabe; // identifier → letter
    QSet<int> m_kuerzelUnten; // grabbed X keycodes held now (auto-repeat fires once)
    int m_maske = 0; // an X keycode without symbols
};
