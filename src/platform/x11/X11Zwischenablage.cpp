/*
 * Copies another program's selection in all its offered formats, on a connection opened for that
 * one read. `Leser` asks the owner for its list of targets, then fetches the wanted ones one after
 * another through a property on a window of its own, in pieces where the owner sends large data
 * that way. A single deadline covers all the waiting for answers, and a size limit covers the sum
 * of all formats. Protocol targets are left out.
 */
#include "X11Zwischenablage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <memory>
#include <poll.h>

namespace {

using Uhr = std::chrono::steady_clock;

// More than anyone copies; a broken owner must not fill the memory.
constexpr qsizetype hoechstens = 64 * 1024 * 1024;

struct DisplaySchliessen {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// Performs one read. The display is borrowed and must outlive the object, since the destructor
// still destroys the window on it.
class Leser {
public:
    Leser(Display* d, Uhr::time_point ende, const char* auswahl)
        : m_d(d)
        , m_ende(ende)
        , m_clipboard(XInternAtom(d, auswahl, False))
        , m_eigenschaft(XInternAtom(d, "VELODIKT_AUSWAHL", False))
        , m_incr(XInternAtom(d, "INCR", False))
    {
        // The window is not mapped; it is there to receive the owner's answers. Without
        // PropertyChangeMask the arrival of further pieces in `holen` would go unnoticed.
        XSetWindowAttributes attribute {};
        attribute.event_mask = PropertyChangeMask;
        m_fenster = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
            CWEventMask, &attribute);
    }
    ~Leser() { XDestroyWindow(m_d, m_fenster); }

    // Empty contents mean that nobody owns the selection or that no wanted format could be had;
    // nullopt means the read failed, ran out of time or exceeded the limit.
    std::optional<ZwischenablageInhalt> lesen()
    {
        if (XGetSelectionOwner(m_d, m_clipboard) == None)
            return ZwischenablageInhalt {};
        const auto ziele = holen(XInternAtom(m_d, "TARGETS", False));
        if (!ziele)
            return std::nullopt;
        const Atom utf8 = XInternAtom(m_d, "UTF8_STRING", False);
        QList<std::pair<Atom, QString>> gewollt; // X target → the type it is kept as
        bool utf8Da = false;
        // Atoms travel as 32-bit items, which Xlib delivers as longs. Atom is an unsigned long, so
        // the bytes can be read as an array of it.
        const auto* atome = reinterpret_cast<const Atom*>(ziele->constData());
        for (qsizetype i = 0; i < ziele->size() / qsizetype(sizeof(Atom)); ++i)
            utf8Da = utf8Da || atome[i] == utf8;
        // UTF8_STRING is kept as text/plain and comes first; the loop below then skips the owner's
        // own text/plain, so the text is not fetched twice.
        if (utf8Da)
            gewollt.append({utf8, QStringLiteral("text/plain")});
        for (qsizetype i = 0; i < ziele->size() / qsizetype(sizeof(Atom)); ++i) {
            char* name = XGetAtomName(m_d, atome[i]);
            if (!name)
                continue;
            const QString typ = QString::fromLatin1(name);
            XFree(name);
            if (X11Zwischenablage::istProtokollZiel(typ) || (utf8Da && typ == QStringLiteral("text/plain")))
                continue;
            if (std::none_of(gewollt.cbegin(), gewollt.cend(), [&](const auto& g) { return g.second == typ; }))
                gewollt.append({atome[i], typ});
        }

        ZwischenablageItem item;
        qsizetype gesamt = 0;
        for (const auto& [ziel, typ] : gewollt) {
            auto daten = holen(ziel);
            if (!daten) {
                // The owner stopped answering: what we have is not the whole clipboard.
                if (Uhr::now() >= m_ende)
                    return std::nullopt;
                // A single refused format is skipped while there is time left.
                continue;
            }
            // `holen` limits one format, this the sum: two formats of 40 MiB pass there, but make
            // 80 MiB together and end the read here.
            gesamt += daten->size();
            if (gesamt > hoechstens)
                return std::nullopt;
            item.insert(typ, *daten);
        }
        if (item.isEmpty())
            return ZwischenablageInhalt {};
        return ZwischenablageInhalt {item};
    }

private:
    // Waits for an event of ours that `passt` accepts, until the deadline.
    template<typename Passt> bool warten(XEvent& e, Passt passt)
    {
        for (;;) {
            // Xlib's queue is emptied before polling, because events already taken from the socket
            // would not wake `poll`. Events that `passt` rejects are discarded.
            while (XPending(m_d) > 0) {
                XNextEvent(m_d, &e);
                if (passt(e))
                    return true;
            }
            // Computed anew on every round, so unrelated events or an interrupted `poll` do not
            // extend the deadline. Less than a millisecond counts as expired.
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(m_ende - Uhr::now()).count();
            if (rest <= 0)
                return false;
            pollfd fd {ConnectionNumber(m_d), POLLIN, 0};
            if (poll(&fd, 1, int(rest)) < 0 && errno != EINTR)
                return false;
            if (fd.revents & (POLLERR | POLLHUP))
                return false;
        }
    }

    // The property's whole value, deleted once read; its type in `typ`.
    std::optional<QByteArray> eigenschaftLesen(Atom& typ)
    {
        QByteArray daten;
        long versatz = 0;
        for (;;) {
            int format = 0;
            unsigned long anzahl = 0;
            unsigned long rest = 0;
            unsigned char* wert = nullptr;
            // Reads up to 1 << 20 units of four bytes, 4 MiB, per round. The property is not
            // deleted along the way, as later rounds still need it.
            if (XGetWindowProperty(m_d, m_fenster, m_eigenschaft, versatz, 1 << 20, False, AnyPropertyType, &typ,
                    &format, &anzahl, &rest, &wert)
                != Success)
                return std::nullopt;
            // 32-bit items come as longs.
            const qsizetype einheit = format == 32 ? qsizetype(sizeof(long)) : format / 8;
            if (wert) {
                daten.append(reinterpret_cast<const char*>(wert), qsizetype(anzahl) * einheit);
                XFree(wert);
            }
            if (daten.size() > hoechstens)
                return std::nullopt;
            if (rest == 0)
                break;
            // The offset counts four-byte units of the property as the server stores it, not
            // Xlib's longs: 1048576 items of format 32 advance it by 1048576, and 4194304 bytes of
            // format 8 do the same.
            versatz += long(qsizetype(anzahl) * (format == 32 ? 4 : format / 8) / 4);
        }
        // In a piecewise transfer this deletion tells the owner to send the next piece, so it
        // comes after the whole value has been read.
        XDeleteProperty(m_d, m_fenster, m_eigenschaft);
        XFlush(m_d);
        return daten;
    }

    // Asks the owner to convert the selection to `ziel` and waits for its notice. Requests run one
    // at a time, as they share one property.
    std::optional<QByteArray> holen(Atom ziel)
    {
        XConvertSelection(m_d, m_clipboard, ziel, m_eigenschaft, m_fenster, CurrentTime);
        XFlush(m_d);
        XEvent e;
        const bool da = warten(e, [&](const XEvent& x) {
            // Comparing the target keeps an answer to another format from being taken for this
            // one.
            return x.type == SelectionNotify && x.xselection.requestor == m_fenster && x.xselection.target == ziel;
        });
        // Without a property in the notice the owner has declined this format.
        if (!da || e.xselection.property == None)
            return std::nullopt;
        Atom typ = None;
        auto daten = eigenschaftLesen(typ);
        // With type INCR the value is no content but the announcement of a piecewise transfer;
        // `eigenschaftLesen` has just deleted it, which starts the sending.
        if (!daten || typ != m_incr)
            return daten;

        // Large data: the owner sends it piece by piece, each after we deleted the last.
        QByteArray alles;
        for (;;) {
            const bool neu = warten(e, [&](const XEvent& x) {
                // Our own deletions raise PropertyNotify too; the state tells them from new
                // pieces.
                return x.type == PropertyNotify && x.xproperty.window == m_fenster && x.xproperty.atom == m_eigenschaft
                    && x.xproperty.state == PropertyNewValue;
            });
            if (!neu)
                return std::nullopt;
            const auto stueck = eigenschaftLesen(typ);
            if (!stueck)
                return std::nullopt;
            // An empty piece marks the end of the transfer.
            if (stueck->isEmpty())
                return alles;
            alles.append(*stueck);
            if (alles.size() > hoechstens)
                return std::nullopt;
        }
    }

    Display* m_d;
    Uhr::time_point m_ende;
    Atom m_clipboard;
    Atom m_eigenschaft;
    Atom m_incr;
    Window m_fenster = None;
};

} // namespace

// True for targets not to be stored as a format. The older text targets are among them, and so is
// UTF8_STRING, which `Leser` has already taken as text/plain by then.
bool X11Zwischenablage::istProtokollZiel(const QString& ziel)
{
    static const QStringList protokoll {QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"),
        QStringLiteral("INSERT_SELECTION"), QStringLiteral("INSERT_PROPERTY"), QStringLiteral("UTF8_STRING"),
        QStringLiteral("STRING"), QStringLiteral("TEXT"), QStringLiteral("COMPOUND_TEXT")};
    return ziel.isEmpty() || protokoll.contains(ziel);
}

std::optional<ZwischenablageInhalt> X11Zwischenablage::lesen(std::chrono::milliseconds frist, const char* auswahl)
{
    // Fixed before connecting, so the time taken to open the display counts towards `frist`.
    const auto ende = Uhr::now() + frist;
    const std::unique_ptr<Display, DisplaySchliessen> d(XOpenDisplay(nullptr));
    if (!d)
        return std::nullopt;
    // Declared after `d`, so it is destroyed first, while the connection is still open.
    Leser leser(d.get(), ende, auswahl);
    return leser.lesen();
}
