#pragma once

#include <QList>
#include <QString>

// An installed application as the desktop's menu knows it.
struct AnwendungsEintrag {
    // The application's identity: its desktop file id ("org.gnome.TextEditor"), or the
    // window class when no desktop file belongs to it.
    QString id;
    QString name; // localised for the user's language
    QString symbol; // icon name of the theme, or an absolute path; may be empty

    bool operator==(const AnwendungsEintrag&) const = default;
};

// What a top-level window tells about its application.
struct FensterAngaben {
    QString gtkAnwendung; // _GTK_APPLICATION_ID
    QString kdeDesktopDatei; // _KDE_NET_WM_DESKTOP_FILE
    QString klasse; // WM_CLASS, class part
    QString instanz; // WM_CLASS, instance part
};

// Whether a window class or application id is a terminal's, where Ctrl+Shift+V pastes.
bool istTerminal(const QString& klasseOderId);
// Whether a window class is of a terminal that pastes the primary selection with Shift+Insert
// and has no key for the clipboard (xterm, rxvt).
bool fuegtAuswahlEin(const QString& klasse);

// The desktop files of XDG_DATA_HOME and XDG_DATA_DIRS ("applications" folders): the
// installed applications, and the identity of a window's application.
class Anwendungsverzeichnis {
public:
    // `datenOrdner` in order of precedence; by default the XDG data folders.
    explicit Anwendungsverzeichnis(QStringList datenOrdner = standardOrdner());

    static QStringList standardOrdner();

    // Applications shown in menus (no NoDisplay/Hidden entries), one per id.
    const QList<AnwendungsEintrag>& alle() const { return m_sichtbar; }
    // Any entry with that id, shown in menus or not.
    std::optional<AnwendungsEintrag> eintrag(const QString& id) const;

    // Appends the application with that identity unless it is empty or listed already.
    void einmalAnhaengen(QList<AnwendungsEintrag>& liste, const QString& id) const;

    // The desktop file id for the window when one can be found (the GTK application id,
    // KDE's desktop file, a file whose StartupWMClass or name matches WM_CLASS); otherwise
    // the window class. Empty without any of them.
    QString kennung(const FensterAngaben& fenster) const;

private:
    struct Datei {
        AnwendungsEintrag eintrag;
        QString startupWmClass;
        bool sichtbar = true;
    };
    QList<Datei> m_dateien;
    QList<AnwendungsEintrag> m_sichtbar;
};
