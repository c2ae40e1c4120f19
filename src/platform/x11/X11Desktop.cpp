/*
 * Finds the application in front, reads and writes the clipboard and the primary selection, and
 * presses the paste and copy keys in an X session. Windows and keys use an Xlib connection of its
 * own, our offers go through Qt's clipboard, and other programs' contents are read on a worker
 * thread. For a paste, setZwischenablageText() numbers the text, setAuswahlText() can offer it
 * under the same number, sendePaste() marks the number as pasted, and abgeholt() waits for the
 * fetch that AbholDaten reports. With m_xwaylandTasten set, that sender presses the keys and
 * AT-SPI stands in when X knows no window in front.
 */
#include "X11Desktop.h"

#include "X11Zwischenablage.h"
#include "platform/linux/AtspiFokus.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QtConcurrent/QtConcurrentRun>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstring>
#include <unistd.h>

// After Qt: Xlib defines macros that Qt's headers use as names.
#include "X11Fenster.h"

using namespace X11Fenster;

namespace {

// Our text on the clipboard, noting when another program fetches it (pastes it).
class AbholDaten final : public QMimeData {
public:
    AbholDaten(X11Desktop* desktop, int nummer)
        : m_desktop(desktop)
        , m_nummer(nummer)
    { }

protected:
    // QMimeData calls this whenever stored data is asked for, by us or for another program;
    // abholungMelden() sorts out which calls count.
    QVariant retrieveData(const QString& mimeType, QMetaType typ) const override
    {
        if (m_desktop)
            m_desktop->abholungMelden(m_nummer);
        return QMimeData::retrieveData(mimeType, typ);
    }

private:
    // Qt's clipboard owns this object and can outlive the desktop.
    QPointer<X11Desktop> m_desktop;
    // Tells a late fetch of an earlier text from one of the current text.
    int m_nummer;
};

// The contents as Qt offers them. An X selection holds one item; a type that several items
// have keeps the first.
QMimeData* mimeDaten(const ZwischenablageInhalt& inhalt)
{
    // The caller owns the result and hands it to setMimeData(), which takes it over.
    auto* daten = new QMimeData;
    for (const ZwischenablageItem& item : inhalt)
        for (auto it = item.begin(); it != item.end(); ++it)
            if (!daten->hasFormat(it.key()))
                daten->setData(it.key(), it.value());
    return daten;
}

} // namespace

X11Desktop::X11Desktop(std::unique_ptr<Tastensender> xwaylandTasten, QObject* parent)
    : Desktop(parent)
    , m_anzeige(XOpenDisplay(nullptr))
    , m_atspi(std::make_unique<AtspiFokus>())
    , m_xwaylandTasten(std::move(xwaylandTasten))
{
    // X does not see native Wayland windows, so the process that last reported a focus is
    // remembered for fokussierteAnwendung().
    if (m_xwaylandTasten) {
        // A focus on our own windows is skipped, so the application used before stays remembered.
        connect(m_atspi.get(), &AtspiFokus::fokusGeaendert, this, [this](pid_t pid) {
            if (pid != ::getpid())
                m_zuletztFokussiert = pid;
        });
        // The window in front before we started.
        connect(
            m_atspi.get(), &AtspiFokus::verbundenGeaendert, this, [this] { m_atspi->aktivesFensterSuchen(); },
            Qt::SingleShotConnection);
    }
    if (m_anzeige) {
        int ereignis = 0;
        int fehler = 0;
        int haupt = 0;
        int neben = 0;
        // Without the extension m_xtest is false, and tasten() and umschaltEinfg() do nothing. The
        // four numbers must be passed but are not used.
        m_xtest = XTestQueryExtension(m_anzeige, &ereignis, &fehler, &haupt, &neben);
    }
    // Every change counts, ours and other programs'.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode modus) {
        if (modus != QClipboard::Clipboard)
            return;
        // The second signal wakes a waiting abgeholt(); if m_abgeholt has not reached m_textNummer
        // by then, it answers false.
        Q_EMIT zwischenablageGeaendert();
        // Another program took the clipboard: our text can no longer be fetched.
        if (!QGuiApplication::clipboard()->ownsClipboard())
            Q_EMIT abholungEntschieden();
    });
}

X11Desktop::~X11Desktop()
{
    if (m_anzeige)
        XCloseDisplay(m_anzeige);
}

// None when there is no display or no single window has the focus. A result other than None
// therefore also tells callers that m_anzeige is open.
unsigned long X11Desktop::aktivesFenster() const
{
    if (!m_anzeige)
        return None;
    Eigenschaft e;
    if (lesen(m_anzeige, DefaultRootWindow(m_anzeige), "_NET_ACTIVE_WINDOW", XA_WINDOW, e)) {
        // Xlib hands out 32-bit properties as an array of unsigned long, even where long has 64
        // bits.
        const Window w = Window(*reinterpret_cast<unsigned long*>(e.daten));
        if (w != None)
            return w;
    }
    // Without a window manager: the window with the input focus.
    Window fokus = None;
    int zustand = 0;
    XGetInputFocus(m_anzeige, &fokus, &zustand);
    // PointerRoot means that the focus follows the pointer, so it names no window.
    if (fokus == None || fokus == PointerRoot)
        return None;
    return oberstesFenster(m_anzeige, fokus);
}

QString X11Desktop::fensterKlasse(unsigned long fenster) const
{
    // XGetClassHint allocates both strings, and each must be freed even though only the class is
    // used. Without a window or a hint the result is empty.
    XClassHint hinweis {};
    if (!m_anzeige || fenster == None || !XGetClassHint(m_anzeige, fenster, &hinweis))
        return {};
    const QString klasse = QString::fromLocal8Bit(hinweis.res_class ? hinweis.res_class : "");
    if (hinweis.res_name)
        XFree(hinweis.res_name);
    if (hinweis.res_class)
        XFree(hinweis.res_class);
    return klasse;
}

// Gathers what the window says about itself and lets m_verzeichnis choose the application.
// m_anzeige must be open, since the properties are read before it is checked; both callers see to
// that.
QString X11Desktop::kennung(unsigned long fenster) const
{
    FensterAngaben angaben;
    // Tries the property as UTF8_STRING, then as STRING; one that is missing gives an empty
    // string.
    const auto text = [this, fenster](const char* name) {
        Eigenschaft e;
        const Atom utf8 = XInternAtom(m_anzeige, "UTF8_STRING", False);
        if (lesen(m_anzeige, fenster, name, utf8, e) || lesen(m_anzeige, fenster, name, XA_STRING, e))
            return QString::fromUtf8(reinterpret_cast<const char*>(e.daten), qsizetype(e.anzahl));
        return QString();
    };
    angaben.gtkAnwendung = text("_GTK_APPLICATION_ID");
    angaben.kdeDesktopDatei = text("_KDE_NET_WM_DESKTOP_FILE");
    XClassHint hinweis {};
    if (m_anzeige && fenster != None && XGetClassHint(m_anzeige, fenster, &hinweis)) {
        angaben.klasse = QString::fromLocal8Bit(hinweis.res_class ? hinweis.res_class : "");
        angaben.instanz = QString::fromLocal8Bit(hinweis.res_name ? hinweis.res_name : "");
        if (hinweis.res_name)
            XFree(hinweis.res_name);
        if (hinweis.res_class)
            XFree(hinweis.res_class);
    }
    return m_verzeichnis.kennung(angaben);
}

QList<AnwendungsEintrag> X11Desktop::laufendeAnwendungen() const
{
    QList<AnwendungsEintrag> liste;
    if (!m_anzeige)
        return liste;
    Eigenschaft e;
    if (!lesen(m_anzeige, DefaultRootWindow(m_anzeige), "_NET_CLIENT_LIST", XA_WINDOW, e))
        return liste;
    const auto* fenster = reinterpret_cast<const unsigned long*>(e.daten);
    const pid_t eigene = ::getpid();
    for (unsigned long i = 0; i < e.anzahl; ++i) {
        // Only windows known to be ours are left out; one that names no process is still listed.
        const auto pid = prozess(m_anzeige, fenster[i]);
        if (pid && *pid == eigene)
            continue;
        m_verzeichnis.einmalAnhaengen(liste, kennung(fenster[i]));
    }
    return liste;
}

QList<AnwendungsEintrag> X11Desktop::installierteAnwendungen()
{
    // Applications installed since the start count too.
    m_verzeichnis = Anwendungsverzeichnis();
    return m_verzeichnis.alle();
}

std::optional<AnwendungsEintrag> X11Desktop::anwendung(const QString& id) const
{
    return m_verzeichnis.eintrag(id);
}

std::optional<QRect> X11Desktop::fensterRahmen() const
{
    const Window fenster = aktivesFenster();
    XWindowAttributes attribute {};
    if (fenster == None || !XGetWindowAttributes(m_anzeige, fenster, &attribute))
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window kind = None;
    // The attributes' x and y are relative to the parent, which may be a window manager's frame.
    // With a frame at 100,50 and the window at 4,24 inside it, they say 4,24, while translating
    // the window's corner to the root gives 104,74.
    if (!XTranslateCoordinates(m_anzeige, fenster, attribute.root, 0, 0, &x, &y, &kind))
        return std::nullopt;
    return QRect(x, y, attribute.width, attribute.height);
}

std::optional<FokussierteAnwendung> X11Desktop::fokussierteAnwendung() const
{
    const Window fenster = aktivesFenster();
    // Only the process is known here, so the identifier stays empty.
    if (fenster == None && m_xwaylandTasten && m_zuletztFokussiert > 0)
        return FokussierteAnwendung {m_zuletztFokussiert, {}};
    if (fenster == None)
        return std::nullopt;
    const auto pid = prozess(m_anzeige, fenster);
    // A window that names no process counts as no application, because the result cannot do
    // without a pid.
    if (!pid)
        return std::nullopt;
    return FokussierteAnwendung {*pid, kennung(fenster)};
}

bool X11Desktop::kannFelderLesen() const
{
    return m_atspi->verbunden();
}

ElementRef X11Desktop::fokusElement(std::optional<pid_t> pid) const
{
    // Any program on the bus may say it has the focus: only the one whose window is in
    // front is believed.
    if (!pid) {
        const auto vorne = fokussierteAnwendung();
        if (!vorne)
            return nullptr;
        pid = vorne->pid;
    }
    return m_atspi->fokus(pid);
}

QCoro::Task<std::optional<QString>> X11Desktop::attribut(ElementRef element, ElementAttribut attribut)
{
    return m_atspi->attribut(std::move(element), attribut);
}

QCoro::Task<std::optional<Feldart>> X11Desktop::feldart(ElementRef element)
{
    return m_atspi->feldart(std::move(element));
}

// Returns all formats as one item, or an empty list when nothing readable is left.
ZwischenablageInhalt X11Desktop::eigenerInhalt(QClipboard::Mode modus)
{
    const QMimeData* daten = QGuiApplication::clipboard()->mimeData(modus);
    if (!daten)
        return {};
    // Reading our own text is no paste.
    const QScopedValueRollback eigen(m_eigeneLesung, true);
    ZwischenablageItem item;
    for (const QString& format : daten->formats())
        if (!X11Zwischenablage::istProtokollZiel(format)) {
            // For our own text this call ends in AbholDaten::retrieveData(), so m_eigeneLesung
            // must stay set throughout the loop.
            const QByteArray bytes = daten->data(format);
            // Null means the format gave no data; an empty but non-null value is kept.
            if (!bytes.isNull())
                item.insert(format, bytes);
        }
    if (item.isEmpty())
        return {};
    return {item};
}

QCoro::Task<std::optional<ZwischenablageInhalt>> X11Desktop::zwischenablageLesen(std::chrono::milliseconds frist)
{
    // Our own contents are at hand; anyone else's are asked for away from the GUI thread.
    if (QGuiApplication::clipboard()->ownsClipboard())
        co_return eigenerInhalt();
    // A future awaited as a temporary dies too early with g++ 12: keep it in a local.
    QFuture<std::optional<ZwischenablageInhalt>> gelesen
        = QtConcurrent::run([frist] { return X11Zwischenablage::lesen(frist); });
    // The GUI thread goes on with its event loop during the wait. Nothing after it touches the
    // desktop, only the local future.
    co_await gelesen;
    co_return gelesen.result();
}

// False without a look at the window when m_xwaylandTasten is set, in step with sendePaste(),
// which does not use the selection then.
bool X11Desktop::pastetAuswahl() const
{
    return !m_xwaylandTasten && fuegtAuswahlEin(fensterKlasse(aktivesFenster()));
}

QCoro::Task<std::optional<ZwischenablageInhalt>> X11Desktop::auswahlLesen(std::chrono::milliseconds frist)
{
    // Ownership of the selection is separate from that of the clipboard, so it is asked for on its
    // own.
    if (QGuiApplication::clipboard()->ownsSelection())
        co_return eigenerInhalt(QClipboard::Selection);
    QFuture<std::optional<ZwischenablageInhalt>> gelesen
        = QtConcurrent::run([frist] { return X11Zwischenablage::lesen(frist, "PRIMARY"); });
    co_await gelesen;
    co_return gelesen.result();
}

void X11Desktop::setAuswahlText(const QString& text)
{
    // The same number as the clipboard's text: a paste fetching either is the paste.
    auto* daten = new AbholDaten(this, m_textNummer);
    daten->setText(text);
    // Call this after setZwischenablageText(). If text 4 is offered here and the clipboard then
    // gets text 5, the numbers differ and sendePaste() passes over the selection.
    m_auswahlNummer = m_textNummer;
    QGuiApplication::clipboard()->setMimeData(daten, QClipboard::Selection);
}

void X11Desktop::auswahlZuruecklegen(const ZwischenablageInhalt& inhalt)
{
    // Selected anew meanwhile (the selection is no longer ours): that stays.
    QClipboard* ablage = QGuiApplication::clipboard();
    if (!ablage->ownsSelection())
        return;
    // Contents that istGeheim() flags are not put back. Clearing still takes our own text off the
    // selection.
    if (istGeheim(inhalt) || inhalt.isEmpty()) {
        ablage->clear(QClipboard::Selection);
        return;
    }
    ablage->setMimeData(mimeDaten(inhalt), QClipboard::Selection);
}

void X11Desktop::zwischenablageLeeren()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void X11Desktop::setZwischenablageText(const QString& text)
{
    // A new number for each text, even an equal one. m_gepastet stays behind it until
    // sendePaste(), so early reads do not count.
    auto* daten = new AbholDaten(this, ++m_textNummer);
    daten->setText(text);
    QGuiApplication::clipboard()->setMimeData(daten, QClipboard::Clipboard);
}

// Counts the first fetch after the paste keys. With text 5 set and m_gepastet at 4, reads are
// ignored; sendePaste() makes it 5, the next read sets m_abgeholt to 5, and later reads fail the
// last test as 5 <= 5.
void X11Desktop::abholungMelden(int nummer)
{
    // Applications and clipboard managers read a new clipboard at once; only a read after
    // our paste keys is the paste.
    if (m_eigeneLesung || nummer != m_gepastet || nummer <= m_abgeholt)
        return;
    m_abgeholt = nummer;
    // Not while Qt is still handing our data out.
    QMetaObject::invokeMethod(this, &X11Desktop::abholungEntschieden, Qt::QueuedConnection);
}

QCoro::Task<bool> X11Desktop::abgeholt(std::chrono::milliseconds frist)
{
    // The desktop may be destroyed during the wait, so this is tested before any member is read
    // again.
    QPointer<X11Desktop> selbst(this);
    // A fetch that came before this call needs no wait; its signal may already have passed.
    if (m_abgeholt != m_textNummer)
        co_await qCoro(this, &X11Desktop::abholungEntschieden, frist);
    // A fetch, a lost clipboard and the end of `frist` all lead here, so the numbers decide and
    // not the wait's own result.
    co_return selbst&& m_abgeholt == m_textNummer;
}

// Plain data without a number: fetches of it are not reported, and m_textNummer stays as it is.
void X11Desktop::zwischenablageSchreiben(const ZwischenablageInhalt& inhalt)
{
    QGuiApplication::clipboard()->setMimeData(mimeDaten(inhalt), QClipboard::Clipboard);
}

Qt::KeyboardModifiers X11Desktop::modifiers() const
{
    if (!m_anzeige)
        return {};
    // One bit for each of the 256 keycodes. Keycode 37 is bit 5 of byte 4, as 37 / 8 = 4 and 37 %
    // 8 = 5.
    char tasten[32] {};
    XQueryKeymap(m_anzeige, tasten);
    XModifierKeymap* belegung = XGetModifierMapping(m_anzeige);
    if (!belegung)
        return {};
    // Shift, Lock, Control, Mod1 (Alt), Mod2 (Num Lock), Mod3, Mod4 (Super), Mod5 (Alt Gr).
    static constexpr Qt::KeyboardModifier bits[8] = {Qt::ShiftModifier, Qt::NoModifier, Qt::ControlModifier,
        Qt::AltModifier, Qt::NoModifier, Qt::NoModifier, Qt::MetaModifier, Qt::NoModifier};
    Qt::KeyboardModifiers flags;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < belegung->max_keypermod; ++i) {
            // The table has max_keypermod places for each modifier. With 4 of them, Control (index
            // 2) has the entries 8 to 11; a keycode of 0 is an unused place.
            const KeyCode taste = belegung->modifiermap[modifier * belegung->max_keypermod + i];
            if (taste && (tasten[taste / 8] & (1 << (taste % 8))))
                flags |= bits[modifier];
        }
    XFreeModifiermap(belegung);
    return flags;
}

// Both callers have checked m_anzeige and m_xtest. The keys let go here are not pressed again
// afterwards.
void X11Desktop::gehalteneModifierLoslassen()
{
    // A held modifier (the push-to-talk key, Alt of a shortcut) would turn Ctrl+V into
    // another shortcut.
    char tasten[32] {};
    XQueryKeymap(m_anzeige, tasten);
    XModifierKeymap* belegung = XGetModifierMapping(m_anzeige);
    if (!belegung)
        return;
    // Runs over all eight modifiers in one go, as it does not matter which one a key belongs to.
    for (int i = 0; i < 8 * belegung->max_keypermod; ++i) {
        const KeyCode taste = belegung->modifiermap[i];
        if (taste && (tasten[taste / 8] & (1 << (taste % 8))))
            XTestFakeKeyEvent(m_anzeige, taste, False, CurrentTime);
    }
    XFreeModifiermap(belegung);
}

// Presses Ctrl with the key for `keysym`, plus Shift for a terminal. `position` is the key's XKB
// name, used when the layout has no key for that symbol.
void X11Desktop::tasten(unsigned long keysym, const char* position, bool terminal)
{
    if (!m_anzeige || !m_xtest)
        return;
    gehalteneModifierLoslassen();
    const KeyCode strg = XKeysymToKeycode(m_anzeige, XK_Control_L);
    const KeyCode umschalt = XKeysymToKeycode(m_anzeige, XK_Shift_L);
    KeyCode taste = XKeysymToKeycode(m_anzeige, KeySym(keysym));
    // Cyrillic, Greek … layouts have no Latin letter; applications take Ctrl with the key
    // in its place.
    if (!taste)
        taste = tasteAn(m_anzeige, position);
    // Checked before the first press, so that giving up cannot leave Ctrl held down. Shift is
    // needed only for a terminal.
    if (!strg || !taste || (terminal && !umschalt))
        return;
    // Modifiers go down before the key and come up after it, in reverse order; otherwise the
    // application would see the bare letter.
    XTestFakeKeyEvent(m_anzeige, strg, True, CurrentTime);
    if (terminal)
        XTestFakeKeyEvent(m_anzeige, umschalt, True, CurrentTime);
    XTestFakeKeyEvent(m_anzeige, taste, True, CurrentTime);
    XTestFakeKeyEvent(m_anzeige, taste, False, CurrentTime);
    if (terminal)
        XTestFakeKeyEvent(m_anzeige, umschalt, False, CurrentTime);
    XTestFakeKeyEvent(m_anzeige, strg, False, CurrentTime);
    // Xlib buffers requests; without the flush the keys could wait until some later call.
    XFlush(m_anzeige);
}

// Shift+Insert, for windows that paste the primary selection with it. As in tasten(), both
// keycodes must exist before anything is pressed.
void X11Desktop::umschaltEinfg()
{
    if (!m_anzeige || !m_xtest)
        return;
    gehalteneModifierLoslassen();
    const KeyCode umschalt = XKeysymToKeycode(m_anzeige, XK_Shift_L);
    const KeyCode einfg = XKeysymToKeycode(m_anzeige, XK_Insert);
    if (!umschalt || !einfg)
        return;
    XTestFakeKeyEvent(m_anzeige, umschalt, True, CurrentTime);
    XTestFakeKeyEvent(m_anzeige, einfg, True, CurrentTime);
    XTestFakeKeyEvent(m_anzeige, einfg, False, CurrentTime);
    XTestFakeKeyEvent(m_anzeige, umschalt, False, CurrentTime);
    XFlush(m_anzeige);
}

bool X11Desktop::terminalVorne() const
{
    const Window fenster = aktivesFenster();
    if (::istTerminal(fensterKlasse(fenster)))
        return true;
    // Terminals with another class say so by the role of their focused element.
    const auto vorne = fokussierteAnwendung();
    const auto pid = vorne ? std::optional<pid_t>(vorne->pid) : std::nullopt;
    // Without a process in front AT-SPI is not asked, since then nothing would vouch for a
    // program's claim to the focus.
    const ElementRef fokus = pid ? m_atspi->fokus(pid) : nullptr;
    return fokus && AtspiFokus::bekannteArt(*fokus) == Feldart::terminal;
}

void X11Desktop::sendePaste()
{
    // Set before the keys go out, because the fetch they cause must already find its number here.
    // Shift+Insert is used only if the selection carries this same text and the window in front
    // takes it; otherwise the clipboard is pasted.
    m_gepastet = m_textNummer;
    if (m_xwaylandTasten)
        m_xwaylandTasten->kuerzel(KEY_V, terminalVorne());
    else if (m_auswahlNummer == m_textNummer && pastetAuswahl())
        umschaltEinfg();
    else
        tasten(XK_v, "AB04", terminalVorne());
}

// Leaves m_gepastet alone, as a copy fetches none of our text. In a terminal Shift is added,
// because Ctrl+C alone would interrupt the running program.
void X11Desktop::sendeKopieren()
{
    if (m_xwaylandTasten)
        m_xwaylandTasten->kuerzel(KEY_C, terminalVorne());
    else
        tasten(XK_c, "AB03", terminalVorne());
}
