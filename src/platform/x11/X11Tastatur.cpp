/*
 * Watches the keyboard through raw key events and turns them into modifier changes, typing notices
 * and shortcut signals. The constructor reads the keymap, selects the events and starts a socket
 * notifier; from then on `ereignisseLesen` drains the queue and hands raw events to
 * `rohesEreignis`, grabbed keys to the shortcut table and keymap changes to `keymapGeaendert`.
 * Shortcuts are remembered by letter as well as by keycode, so they can be grabbed anew when a
 * keymap moves them. If the setup fails, `m_verfuegbar` stays false and registrations are refused.
 */
#include "X11Tastatur.h"

#include "platform/Log.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Ties a key position to the evdev code reported for it. Left and right keys have different codes
// but share one Qt modifier.
struct ModifierName {
    const char* name; // XKB name of the key's position
    int taste; // evdev code
    Qt::KeyboardModifier modifier;
};

constexpr std::array modifierNamen {
    ModifierName {"LFSH", KEY_LEFTSHIFT, Qt::ShiftModifier},
    ModifierName {"RTSH", KEY_RIGHTSHIFT, Qt::ShiftModifier},
    ModifierName {"LCTL", KEY_LEFTCTRL, Qt::ControlModifier},
    ModifierName {"RCTL", KEY_RIGHTCTRL, Qt::ControlModifier},
    ModifierName {"LALT", KEY_LEFTALT, Qt::AltModifier},
    ModifierName {"RALT", KEY_RIGHTALT, Qt::AltModifier},
    ModifierName {"LWIN", KEY_LEFTMETA, Qt::MetaModifier},
    ModifierName {"RWIN", KEY_RIGHTMETA, Qt::MetaModifier},
};

// The XKB name of the position where a letter sits on a US keyboard.
QByteArray positionsName(Qt::Key buchstabe)
{
    static constexpr std::array<const char*, 3> reihen {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr std::array<const char*, 3> namen {"AD", "AC", "AB"};
    if (buchstabe < Qt::Key_A || buchstabe > Qt::Key_Z)
        return {};
    // The row gives the prefix and the place in it the number, counted from 1: V is fourth in
    // "ZXCVBNM", so AB04; P is tenth in the top row, so AD10.
    for (std::size_t reihe = 0; reihe < reihen.size(); ++reihe)
        if (const char* stelle = std::strchr(reihen[reihe], char(buchstabe)))
            return QByteArray(namen[reihe]) + QByteArray::number(stelle - reihen[reihe] + 1).rightJustified(2, '0');
    return {};
}

// Xlib error handlers get no user data, so the code travels from `fehlerMerken` to `registrieren`
// through this variable.
int s_fehler = 0;

// Stands in for Xlib's default handler, which would end the process on a refused grab.
int fehlerMerken(Display*, XErrorEvent* e)
{
    s_fehler = e->error_code;
    return 0;
}

// XKB key name → X keycode, for the keymap the server has now.
QHash<QByteArray, int> tastenNamen(Display* d)
{
    QHash<QByteArray, int> namen;
    XkbDescPtr xkb = XkbGetMap(d, 0, XkbUseCoreKbd);
    if (!xkb)
        return namen;
    if (XkbGetNames(d, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
            const char* name = xkb->names->keys[kc].name;
            // A name of full length fills its four bytes without a terminating zero, so the length
            // must be bounded. If two keycodes share a name, the lower one is kept.
            const QByteArray n(name, int(strnlen(name, XkbKeyNameLength)));
            if (!n.isEmpty() && !namen.contains(n))
                namen.insert(n, kc);
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return namen;
}

// The highest keycode that has no symbol at all in the keymap and is no modifier: pressing
// it does nothing but be a key event.
int leereTaste(Display* d, const QSet<int>& modifier)
{
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    int proTaste = 0;
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &proTaste);
    if (!syms)
        return 0;
    int gefunden = 0;
    for (int kc = max; kc >= min && !gefunden; --kc) {
        // Every keycode owns `proTaste` consecutive symbols: with min 8 and 7 symbols per key,
        // those of keycode 10 start at index 14.
        const KeySym* eigene = syms + std::ptrdiff_t(kc - min) * proTaste;
        if (std::all_of(eigene, eigene + proTaste, [](KeySym s) { return s == NoSymbol; }) && !modifier.contains(kc))
            gefunden = kc;
    }
    XFree(syms);
    return gefunden;
}

unsigned int numLockMaske(Display* d)
{
    const KeyCode numLock = XKeysymToKeycode(d, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(d);
    unsigned int maske = 0;
    // The map has eight rows of `max_keypermod` keycodes, and the row number is the modifier's
    // bit: Num Lock in row 4 (Mod2) gives 1 << 4 = 16. The mask stays 0 when the keymap has no Num
    // Lock key or binds it to no modifier.
    for (int mod = 0; mod < 8 && numLock; ++mod)
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[mod * map->max_keypermod + i] == numLock)
                maske = 1u << mod;
    XFreeModifiermap(map);
    return maske;
}

} // namespace

void X11Tastatur::DisplayLoeschen::operator()(_XDisplay* d) const
{
    XCloseDisplay(d);
}

X11Tastatur::X11Tastatur(const QByteArray& display, QObject* parent)
    : Tastatur(parent)
    , m_display(XOpenDisplay(display.isEmpty() ? nullptr : display.constData()))
{
    Display* d = m_display.get();
    if (!d) {
        qCCritical(lcHotkeys) << "Keine Verbindung zum X-Server – Tastenkürzel aus";
        return;
    }
    int ereignis = 0, fehler = 0;
    // These go in as the version this client speaks; the server answers with what it supports, or
    // with an error if it lacks XInput 2.
    int major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &m_xiOpcode, &ereignis, &fehler)
        || XIQueryVersion(d, &major, &minor) != Success) {
        qCCritical(lcHotkeys) << "Der X-Server kann kein XInput 2.2 – Tastenkürzel aus";
        return;
    }

    belegungLesen();
    // Without XKB `m_xkbEreignis` stays 0, and keymap changes are then noticed through
    // MappingNotify alone.
    int xkbFehler = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(d, nullptr, &m_xkbEreignis, &xkbFehler, &xkbMajor, &xkbMinor))
        XkbSelectEvents(
            d, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask, XkbNewKeyboardNotifyMask | XkbMapNotifyMask);

    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> maske {};
    XISetMask(maske.data(), XI_RawKeyPress);
    XISetMask(maske.data(), XI_RawKeyRelease);
    // Master devices combine the attached keyboards; selecting all devices would report a
    // keystroke for the physical device and again for its master.
    XIEventMask auswahl {XIAllMasterDevices, int(maske.size()), maske.data()};
    XISelectEvents(d, DefaultRootWindow(d), &auswahl, 1);
    // Held shortcut keys then repeat as presses only, so a held key toggles once.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    XFlush(d);

    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11Tastatur::ereignisseLesen);
    m_verfuegbar = true;
}

X11Tastatur::~X11Tastatur()
{
    // The notifier watches the connection's socket, so it goes before the connection does. The
    // grabs are released while `m_display` is still open; the member closes it after this body.
    m_notifier.reset();
    if (m_display)
        for (const int kc : std::as_const(m_kuerzel))
            grabs(kc, false);
}

// Rebuilds every table that depends on the keymap, but leaves the grabs alone: moving those is up
// to `keymapGeaendert`.
void X11Tastatur::belegungLesen()
{
    Display* d = m_display.get();
    m_modifier.clear();
    m_positionen.clear();
    m_andereModifier.clear();
    const QHash<QByteArray, int> namen = tastenNamen(d);
    // A position the keymap does not name yields keycode 0 and is left out.
    for (const ModifierName& m : modifierNamen)
        if (const int kc = namen.value(m.name))
            m_modifier.insert(kc, {m.taste, m.modifier});
    m_positionen = namen;
    m_numLock = numLockMaske(d);
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        // Unused places in the modifier map hold 0. What remains are modifiers outside the eight
        // named positions, kept so that pressing them does not count as typing.
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (const int kc = map->modifiermap[i]; kc && !m_modifier.contains(kc))
                m_andereModifier.insert(kc);
        XFreeModifiermap(map);
    }
    // The mask key must not be a modifier of either kind, or pressing it would change the modifier
    // state.
    QSet<int> alleModifier = m_andereModifier;
    for (auto it = m_modifier.cbegin(); it != m_modifier.cend(); ++it)
        alleModifier.insert(it.key());
    m_maske = leereTaste(d, alleModifier);
}

// Sends the mask key only while the modifier `taste` is down. Without a connection or an empty
// keycode it does nothing.
void X11Tastatur::alleinMaskieren(int taste)
{
    if (!m_verfuegbar || m_maske == 0)
        return;
    // What the server has told by now: a key already let go gets nothing sent after it.
    ereignisseLesen();
    // `m_unten` holds X keycodes while `taste` is an evdev code, so each held key is translated
    // before comparing.
    const bool gehalten
        = std::any_of(m_unten.cbegin(), m_unten.cend(), [&](int kc) { return m_modifier.value(kc).taste == taste; });
    if (!gehalten)
        return;
    Display* d = m_display.get();
    XTestFakeKeyEvent(d, unsigned(m_maske), True, CurrentTime);
    XTestFakeKeyEvent(d, unsigned(m_maske), False, CurrentTime);
    // Taken by the server before we go on: a release that comes after this call comes after
    // the mask (the local server answers at once).
    XSync(d, False);
}

void X11Tastatur::keymapGeaendert()
{
    // Shortcuts belong to positions: take them along to where the new keymap puts them.
    // The server also says so when keys merely come from another device with the same
    // keymap: grabs that stay where they are are left alone, or a shortcut pressed just
    // then would slip through to the application between ungrab and grab.
    const unsigned int alterNumLock = m_numLock;
    belegungLesen();
    const unsigned int neuerNumLock = m_numLock;
    bool geaendert = false;
    for (auto it = m_kuerzel.begin(); it != m_kuerzel.end(); ++it) {
        const int neu = m_positionen.value(positionsName(m_kuerzelBuchstabe.value(it.key())));
        if (neu == it.value() && alterNumLock == neuerNumLock)
            continue;
        geaendert = true;
        // `grabs` builds its variants from `m_numLock`. The old grabs can only be removed with the
        // mask they were set with, so it is put back for the ungrab and replaced again before the
        // new grab.
        m_numLock = alterNumLock;
        grabs(it.value(), false);
        m_numLock = neuerNumLock;
        // A position missing from the new keymap is stored as 0: the shortcut stays registered
        // without a grab, and a later keymap that has the position grabs it again.
        it.value() = neu;
        if (neu)
            grabs(neu, true);
    }
    // The entries are keycodes of the old keymap; one left behind would swallow the next press of
    // that key as a repeat.
    if (geaendert)
        m_kuerzelUnten.clear();
    XFlush(m_display.get());
}

// Takes the shortcut only if the server grants all its variants. A letter without a key is refused
// before `freigeben`, so an earlier shortcut under `kennung` survives; if the server refuses, the
// earlier one is already gone.
KuerzelAnmeldung X11Tastatur::registrieren(Qt::Key buchstabe, int kennung)
{
    if (!m_verfuegbar)
        return KuerzelAnmeldung::unbekannteTaste;
    const int kc = m_positionen.value(positionsName(buchstabe));
    if (kc == 0)
        return KuerzelAnmeldung::unbekannteTaste;
    freigeben(kennung);

    Display* d = m_display.get();
    // Grab errors arrive asynchronously. This first sync delivers errors of earlier requests to
    // the previous handler; the one after `grabs` collects those of the grabs before that handler
    // returns.
    XSync(d, False);
    s_fehler = 0;
    auto* vorher = XSetErrorHandler(fehlerMerken);
    grabs(kc, true);
    XSync(d, False);
    XSetErrorHandler(vorher);
    const int fehler = std::exchange(s_fehler, 0);
    if (fehler != 0) {
        // Some variants may have been granted before the refusal.
        grabs(kc, false);
        XSync(d, False);
        // BadAccess is the server's answer when another client already holds the same key and
        // modifiers.
        return fehler == BadAccess ? KuerzelAnmeldung::belegt : KuerzelAnmeldung::unbekannteTaste;
    }
    m_kuerzel.insert(kennung, kc);
    m_kuerzelBuchstabe.insert(kennung, buchstabe);
    // The syncs may have moved events from the socket into Xlib's queue, where the notifier does
    // not see them, so they are handled now.
    ereignisseLesen();
    return KuerzelAnmeldung::ok;
}

// An unknown `kennung` is ignored, which lets `registrieren` call this without checking first.
void X11Tastatur::freigeben(int kennung)
{
    const auto it = m_kuerzel.constFind(kennung);
    if (it == m_kuerzel.cend())
        return;
    const int kc = *it;
    m_kuerzel.erase(it);
    m_kuerzelBuchstabe.remove(kennung);
    m_kuerzelUnten.remove(kc);
    grabs(kc, false);
    XFlush(m_display.get());
}

void X11Tastatur::grabs(int xKeycode, bool setzen)
{
    // Keycode 0 would mean every key.
    if (xKeycode == 0)
        return;
    Display* d = m_display.get();
    const Window root = DefaultRootWindow(d);
    // A key grab matches the exact modifier state, so Ctrl+Alt alone would fail while Caps Lock or
    // Num Lock is on. Without a Num Lock mask the last two entries equal the first two, and the
    // loop stops after the second.
    const std::array<unsigned int, 4> sperren {0u, unsigned(LockMask), m_numLock, LockMask | m_numLock};
    for (const unsigned int sperre : sperren) {
        const unsigned int mods = ControlMask | Mod1Mask | sperre;
        if (setzen)
            XGrabKey(d, xKeycode, mods, root, False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(d, xKeycode, mods, root);
        if (m_numLock == 0 && sperre == unsigned(LockMask))
            break;
    }
}

// Handles everything that is pending and returns without waiting. Besides the notifier,
// `registrieren` and `alleinMaskieren` call it to bring the key state up to date.
void X11Tastatur::ereignisseLesen()
{
    Display* d = m_display.get();
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        // XKB events share one type number, assigned by the server at run time. For the core event
        // Xlib's own cached mapping must be refreshed before the tables are read again.
        if (e.type == MappingNotify || (m_xkbEreignis && e.type == m_xkbEreignis)) {
            if (e.type == MappingNotify)
                XRefreshKeyboardMapping(&e.xmapping);
            keymapGeaendert();
            continue;
        }
        // Core key events come from the grabs, as this connection selects raw events for
        // everything else. With detectable auto-repeat a held key sends press, press, press,
        // release, so the entry in `m_kuerzelUnten` lets one signal through per hold.
        if (e.type == KeyPress || e.type == KeyRelease) {
            const int kc = int(e.xkey.keycode);
            if (e.type == KeyRelease) {
                m_kuerzelUnten.remove(kc);
                continue;
            }
            if (m_kuerzelUnten.contains(kc))
                continue;
            for (auto it = m_kuerzel.cbegin(); it != m_kuerzel.cend(); ++it)
                if (it.value() == kc) {
                    m_kuerzelUnten.insert(kc);
                    Q_EMIT kuerzelGedrueckt(it.key());
                    break;
                }
            continue;
        }
        if (e.type != GenericEvent || e.xcookie.extension != m_xiOpcode)
            continue;
        // The payload of a generic event has to be fetched separately, and freed again once it was
        // obtained.
        if (!XGetEventData(d, &e.xcookie))
            continue;
        const auto* roh = static_cast<const XIRawEvent*>(e.xcookie.data);
        const int typ = e.xcookie.evtype;
        if ((typ == XI_RawKeyPress || typ == XI_RawKeyRelease) && !(roh->flags & XIKeyRepeat))
            rohesEreignis(roh->detail, typ == XI_RawKeyPress, roh->time);
        XFreeEventData(d, &e.xcookie);
    }
}

// Sorts a raw key into mask, modifier or ordinary typing. Ordinary keys are announced on press
// only and without saying which key it was.
void X11Tastatur::rohesEreignis(int xKeycode, bool unten, unsigned long zeit)
{
    if (xKeycode == m_maske)
        return;
    const auto it = m_modifier.constFind(xKeycode);
    if (it == m_modifier.cend()) {
        if (unten && !m_andereModifier.contains(xKeycode))
            Q_EMIT tasteGedrueckt();
        return;
    }
    // Drops events that change nothing: a press of a key already held, or a release of one whose
    // press was not seen, such as a modifier held since before the connection was set up.
    if (unten == m_unten.contains(xKeycode))
        return;
    if (unten)
        m_unten.insert(xKeycode);
    else
        m_unten.remove(xKeycode);
    // `gehalten` runs after the update, so the state includes this change. Server time is in
    // milliseconds and is passed on in seconds: 1500 becomes 1.5.
    Q_EMIT modifierGeaendert({it->taste, unten, gehalten(), double(zeit) / 1000.0});
}

Qt::KeyboardModifiers X11Tastatur::gehalten() const
{
    Qt::KeyboardModifiers m;
    // Collected per physical key, so with both Shift keys down, releasing one still leaves Shift
    // held.
    for (const int kc : m_unten)
        m |= m_modifier.value(kc).modifier;
    return m;
}
