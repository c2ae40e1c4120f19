/*
 * Builds an index of installed applications from their .desktop files and maps a window's
 * properties to one of those entries. The constructor scans the data folders once, in the given
 * order, and fills two lists: every application for lookups and the visible ones for offering.
 * kennung() tries the most specific window hint first and ends with the bare window class. The two
 * free functions at the end classify a window class by fixed name lists and do not use the index.
 */
#include "Anwendungen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>

namespace {

struct Gelesen {
    QHash<QString, QString> werte; // keys of [Desktop Entry], with their locale suffix
};

// Only the main group matters; other groups (actions) are skipped.
Gelesen lesen(const QString& pfad)
{
    Gelesen g;
    QFile datei(pfad);
    // An unreadable file, or one above 1 MiB, gives no values; without a Type the constructor then
    // skips it.
    if (!datei.open(QIODevice::ReadOnly) || datei.size() > 1024 * 1024)
        return g;
    bool imEintrag = false;
    for (const QByteArray& roh : datei.readAll().split('\n')) {
        const QString zeile = QString::fromUtf8(roh).trimmed();
        if (zeile.isEmpty() || zeile.startsWith(QLatin1Char('#')))
            continue;
        if (zeile.startsWith(QLatin1Char('['))) {
            // Any other group header switches reading off again, so a Name inside an action group
            // cannot replace the application's own.
            imEintrag = zeile == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!imEintrag)
            continue;
        const qsizetype gleich = zeile.indexOf(QLatin1Char('='));
        // Skips lines without "=" and lines with nothing before it. Only the first "=" separates,
        // so a value may contain more of them.
        if (gleich <= 0)
            continue;
        const QString schluessel = zeile.left(gleich).trimmed();
        // The first occurrence of a key wins.
        if (!g.werte.contains(schluessel))
            g.werte.insert(schluessel, zeile.mid(gleich + 1).trimmed());
    }
    return g;
}

QString lokalisiert(const Gelesen& g, const QString& schluessel)
{
    const QLocale ort;
    const QString sprache = ort.name().section(QLatin1Char('_'), 0, 0);
    // From the most to the least specific: under de_DE, Name[de_DE], then Name[de], then plain
    // Name. An empty value counts as missing and the next one is tried.
    const QStringList namen {QString(schluessel + QLatin1Char('[') + ort.name() + QLatin1Char(']')),
        QString(schluessel + QLatin1Char('[') + sprache + QLatin1Char(']')), schluessel};
    for (const QString& name : namen)
        if (const QString wert = g.werte.value(name); !wert.isEmpty())
            return wert;
    return {};
}

} // namespace

QStringList Anwendungsverzeichnis::standardOrdner()
{
    QStringList ordner;
    QString heim = qEnvironmentVariable("XDG_DATA_HOME");
    if (heim.isEmpty())
        heim = QDir::homePath() + QStringLiteral("/.local/share");
    // The user's own folder comes first because the constructor lets the earlier folder win for
    // the same id.
    ordner << heim;
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    ordner << system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return ordner;
}

Anwendungsverzeichnis::Anwendungsverzeichnis(QStringList datenOrdner)
{
    QSet<QString> gesehen;
    for (const QString& daten : datenOrdner) {
        const QString basis = QDir(daten).filePath(QStringLiteral("applications"));
        QDirIterator it(basis, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList pfade;
        while (it.hasNext())
            pfade << it.next();
        // The iterator promises no order. Sorting makes the result repeatable when two paths give
        // one id: "a-b.desktop" and "a/b.desktop" both become "a-b", and the first of them is
        // taken.
        pfade.sort();
        for (const QString& pfad : pfade) {
            // The id: the path below "applications", folders joined with "-".
            QString id = QDir(basis).relativeFilePath(pfad);
            // For example "kde/foo.desktop" becomes "kde/foo" here and "kde-foo" after the
            // replacement.
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (gesehen.contains(id)) // an earlier folder's file of that id wins
                continue;
            // Marked before the file is read, so an entry that is hidden or no application still
            // masks the same id in later folders.
            gesehen.insert(id);
            const Gelesen g = lesen(pfad);
            if (g.werte.value(QStringLiteral("Type")) != QStringLiteral("Application"))
                continue;
            Datei d;
            d.eintrag = {id, lokalisiert(g, QStringLiteral("Name")), g.werte.value(QStringLiteral("Icon"))};
            if (d.eintrag.name.isEmpty())
                d.eintrag.name = id;
            d.startupWmClass = g.werte.value(QStringLiteral("StartupWMClass"));
            // Only the exact text "true" hides an entry; a missing key leaves it visible.
            d.sichtbar = g.werte.value(QStringLiteral("NoDisplay")) != QStringLiteral("true")
                && g.werte.value(QStringLiteral("Hidden")) != QStringLiteral("true");
            // Hidden entries are kept here too, so a window can still be matched to one that is
            // not offered for choice.
            m_dateien.append(d);
            if (d.sichtbar)
                m_sichtbar.append(d.eintrag);
        }
    }
}

std::optional<AnwendungsEintrag> Anwendungsverzeichnis::eintrag(const QString& id) const
{
    for (const Datei& d : m_dateien)
        if (d.eintrag.id == id)
            return d.eintrag;
    return std::nullopt;
}

void Anwendungsverzeichnis::einmalAnhaengen(QList<AnwendungsEintrag>& liste, const QString& id) const
{
    // An empty id or one already in the list changes nothing; the comparison is case-sensitive.
    if (id.isEmpty() || std::any_of(liste.cbegin(), liste.cend(), [&](const auto& a) { return a.id == id; }))
        return;
    // An id without an entry is still added, with the id as its name and no icon, so an
    // application no longer installed stays in the list.
    liste.append(eintrag(id).value_or(AnwendungsEintrag {id, id, {}}));
}

QString Anwendungsverzeichnis::kennung(const FensterAngaben& fenster) const
{
    // Used only when an entry has exactly this id; otherwise the weaker hints below get their
    // turn.
    if (!fenster.gtkAnwendung.isEmpty() && eintrag(fenster.gtkAnwendung))
        return fenster.gtkAnwendung;
    if (!fenster.kdeDesktopDatei.isEmpty()) {
        // Accepts a full path as well as a bare name:
        // "/usr/share/applications/org.kde.kate.desktop" and "org.kde.kate" both give
        // "org.kde.kate".
        QString id = fenster.kdeDesktopDatei.section(QLatin1Char('/'), -1);
        if (id.endsWith(QStringLiteral(".desktop")))
            id.chop(int(qstrlen(".desktop")));
        if (eintrag(id))
            return id;
    }
    // Both passes run for the class before the instance is looked at, so even a weak match on the
    // class beats a StartupWMClass match on the instance.
    for (const QString& klasse : {fenster.klasse, fenster.instanz}) {
        if (klasse.isEmpty())
            continue;
        for (const Datei& d : m_dateien)
            if (!d.startupWmClass.isEmpty() && d.startupWmClass.compare(klasse, Qt::CaseInsensitive) == 0)
                return d.eintrag.id;
        // Runs after all StartupWMClass values, since an explicit declaration is stronger than a
        // similar name. The last part of a dotted id counts too: class "Kate" finds
        // "org.kde.kate". The entry's own spelling is returned, as eintrag() compares exactly.
        for (const Datei& d : m_dateien)
            if (d.eintrag.id.compare(klasse, Qt::CaseInsensitive) == 0
                || d.eintrag.id.section(QLatin1Char('.'), -1).compare(klasse, Qt::CaseInsensitive) == 0)
                return d.eintrag.id;
    }
    // With no entry found, the raw class still identifies the application; the result is empty
    // only when class and instance both are.
    return fenster.klasse.isEmpty() ? fenster.instanz : fenster.klasse;
}

bool fuegtAuswahlEin(const QString& klasse)
{
    // Names must be in lower case here, because the class is lowered before the comparison. The
    // whole class has to match, not a part of it.
    static const QStringList familie {
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("urxvt"), QStringLiteral("rxvt")};
    return familie.contains(klasse.toLower());
}

bool istTerminal(const QString& klasse)
{
    // Contains the four names of fuegtAuswahlEin() as well; a new one there belongs here too if it
    // is to count as a terminal. Lower case is required for the same reason, hence
    // "org.gnome.console".
    static const QStringList terminals {QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("urxvt"),
        QStringLiteral("rxvt"), QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"),
        QStringLiteral("konsole"), QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"), QStringLiteral("qterminal"), QStringLiteral("terminator"),
        QStringLiteral("tilix"), QStringLiteral("alacritty"), QStringLiteral("kitty"), QStringLiteral("st-256color"),
        QStringLiteral("st"), QStringLiteral("wezterm"), QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"), QStringLiteral("sakura"), QStringLiteral("terminology"), QStringLiteral("guake"),
        QStringLiteral("tilda"), QStringLiteral("kgx"), QStringLiteral("org.gnome.console"), QStringLiteral("ptyxis")};
    return terminals.contains(klasse.toLower());
}
