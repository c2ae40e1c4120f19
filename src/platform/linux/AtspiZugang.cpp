/*
 * Finds the focused field of another application and reads it through synchronous libatspi calls.
 * fokus() walks from the desktop through the applications to the first focused element and hands
 * it out as an AtspiElement; attribut() later takes such an element back and asks for its role,
 * text or selection. Both block the calling thread until the other application answers or the
 * timeout strikes. References and errors from the C library are held in Ref and Fehler, so that
 * early returns release them.
 */
#include "AtspiZugang.h"

#include <atspi/atspi.h>
#include <unistd.h>

namespace {

struct Unref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
template<typename T> using Ref = std::unique_ptr<T, Unref>;

// Holds the GError of a call and frees it on scope exit. GLib wants the pointer to be null when a
// call starts, so separate calls mostly get a Fehler of their own.
struct Fehler {
    GError* e = nullptr;
    ~Fehler()
    {
        if (e)
            g_error_free(e);
    }
};

// An accessible, identified by its application's bus name and its object path.
class AtspiElement final : public DesktopElement {
public:
    // Takes over the caller's reference instead of adding one: fokus() passes in the one that
    // fokussiertUnter() returned.
    explicit AtspiElement(AtspiAccessible* accessible)
        : m_accessible(accessible)
    {
        AtspiObject* objekt = ATSPI_OBJECT(accessible);
        if (objekt->app)
            m_bus = QString::fromUtf8(objekt->app->bus_name);
        m_pfad = QString::fromUtf8(objekt->path);
    }

    // Compares the two names, not the pointers; an element of another DesktopElement class is
    // never equal.
    bool gleich(const DesktopElement& anderes) const override
    {
        const auto* a = dynamic_cast<const AtspiElement*>(&anderes);
        return a && a->m_bus == m_bus && a->m_pfad == m_pfad;
    }

    AtspiAccessible* accessible() const { return m_accessible.get(); }

private:
    Ref<AtspiAccessible> m_accessible;
    QString m_bus;
    QString m_pfad;
};

bool bereit()
{
    // Runs once per process and keeps the result, success or failure. atspi_init() returns 0 on
    // success and 1 if it was initialised before, so only values above 1 are errors.
    static const bool ok = [] {
        if (atspi_init() > 1)
            return false;
        atspi_set_timeout(500, 500);
        return true;
    }();
    return ok;
}

bool hatZustand(AtspiAccessible* a, AtspiStateType zustand)
{
    Ref<AtspiStateSet> zustaende(atspi_accessible_get_state_set(a));
    return zustaende && atspi_state_set_contains(zustaende.get(), zustand);
}

// A bounded search for the focused element below `a`.
AtspiAccessible* fokussiertUnter(AtspiAccessible* a, int tiefe, int& besucht)
{
    // Depth 40 is still searched, 41 is not. besucht is shared by the whole recursion, so from the
    // 3001st element on nothing is examined; without these limits a huge tree could hold up the
    // caller for very long.
    if (!a || tiefe > 40 || ++besucht > 3000)
        return nullptr;
    // The result carries a reference of its own, because the Ref in the calling loop drops the
    // child's.
    if (hatZustand(a, ATSPI_STATE_FOCUSED))
        return static_cast<AtspiAccessible*>(g_object_ref(a));
    Fehler f;
    const gint kinder = atspi_accessible_get_child_count(a, &f.e);
    for (gint i = 0; i < kinder; ++i) {
        Fehler fk;
        Ref<AtspiAccessible> kind(atspi_accessible_get_child_at_index(a, i, &fk.e));
        if (!kind)
            continue;
        // Only what is showing can hold the focus.
        if (!hatZustand(kind.get(), ATSPI_STATE_SHOWING) && tiefe > 0)
            continue;
        // Direct children of the application (tiefe 0) get here even when not marked as showing;
        // from the next level on, a hidden branch is skipped whole.
        if (AtspiAccessible* treffer = fokussiertUnter(kind.get(), tiefe + 1, besucht))
            return treffer;
    }
    return nullptr;
}

QString text(AtspiText* t, gint von, gint bis)
{
    Fehler f;
    gchar* inhalt = atspi_text_get_text(t, von, bis, &f.e);
    const QString ergebnis = QString::fromUtf8(inhalt ? inhalt : "");
    g_free(inhalt);
    return ergebnis;
}

} // namespace

bool AtspiZugang::erreichbar()
{
    if (!bereit())
        return false;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    return bool(desktop);
}

ElementRef AtspiZugang::fokus(std::optional<pid_t> pid)
{
    if (!bereit())
        return nullptr;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    Fehler f;
    const gint anwendungen = atspi_accessible_get_child_count(desktop.get(), &f.e);
    // Without a pid, the first application in the desktop's order that has a focused element wins.
    for (gint i = 0; i < anwendungen; ++i) {
        Fehler fa;
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &fa.e));
        if (!app)
            continue;
        Fehler fp;
        const pid_t appPid = pid_t(atspi_accessible_get_process_id(app.get(), &fp.e));
        // Our own interface would have to answer while we wait for it.
        if (fp.e || appPid == getpid() || (pid && appPid != *pid))
            continue;
        // Counted anew for each application, so a large one does not use up the next one's share.
        int besucht = 0;
        if (AtspiAccessible* fokussiert = fokussiertUnter(app.get(), 0, besucht))
            return std::make_shared<AtspiElement>(fokussiert);
    }
    return nullptr;
}

std::optional<QString> AtspiZugang::attribut(const DesktopElement& element, ElementAttribut attribut)
{
    const auto* e = dynamic_cast<const AtspiElement*>(&element);
    if (!e)
        return std::nullopt;
    AtspiAccessible* a = e->accessible();
    Fehler f;
    // The role comes first: without it nobody could tell whether this is a password field, so an
    // error here ends the query.
    const AtspiRole rolle = atspi_accessible_get_role(a, &f.e);
    if (f.e)
        return std::nullopt;
    const bool passwort = rolle == ATSPI_ROLE_PASSWORD_TEXT;

    switch (attribut) {
    case ElementAttribut::role:
        switch (rolle) {
        case ATSPI_ROLE_PASSWORD_TEXT:
            return QStringLiteral("AXSecureTextField");
        case ATSPI_ROLE_ENTRY:
            return QStringLiteral("AXTextField");
        case ATSPI_ROLE_TEXT:
            return hatZustand(a, ATSPI_STATE_MULTI_LINE) ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
        case ATSPI_ROLE_COMBO_BOX:
            return QStringLiteral("AXComboBox");
        default: {
            gchar* name = atspi_accessible_get_role_name(a, nullptr);
            const QString rollenName = QString::fromUtf8(name ? name : "");
            g_free(name);
            return rollenName;
        }
        }
    case ElementAttribut::subrole:
        if (passwort)
            return QStringLiteral("AXSecureTextField");
        return std::nullopt;
    case ElementAttribut::value:
    case ElementAttribut::selectedText: {
        if (passwort)
            return std::nullopt;
        Ref<AtspiText> t(atspi_accessible_get_text_iface(a));
        if (!t)
            return std::nullopt;
        if (attribut == ElementAttribut::value) {
            Fehler fz;
            // Offsets count characters, not bytes, and the end is exclusive: a text of 5
            // characters is fetched as 0 to 5.
            const gint anzahl = atspi_text_get_character_count(t.get(), &fz.e);
            return fz.e ? std::nullopt : std::optional(text(t.get(), 0, anzahl));
        }
        Fehler fs;
        // Of several selections only the first, index 0, is read.
        if (atspi_text_get_n_selections(t.get(), &fs.e) < 1)
            return std::nullopt;
        AtspiRange* bereich = atspi_text_get_selection(t.get(), 0, &fs.e);
        if (!bereich)
            return std::nullopt;
        const QString auswahl = text(t.get(), bereich->start_offset, bereich->end_offset);
        g_free(bereich);
        return auswahl;
    }
    }
    return std::nullopt;
}
