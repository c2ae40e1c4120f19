#pragma once

#include "platform/Desktop.h"

#include <QObject>

typedef struct _XDisplay Display;

// The desktop on X11: the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID, WM_CLASS),
// other applications' fields through AT-SPI, the CLIPBOARD selection through QClipboard,
// and keystrokes through XTest. Needs a running QGuiApplication. "Trusted" means: the
// accessibility bus answers and the X server has XTest.
class X11Desktop final : public QObject, public Desktop {
    Q_OBJECT
public:
    explicit X11Desktop(QObject* parent = nullptr);
    ~X11Desktop() override;

    std::optional<FrontmostApplication> frontmostApplication() const override;
    bool istVertraut() const override;
    ElementRef fokusElement(std::optional<pid_t> pid) const override;
    std::optional<QString> attribut(const DesktopElement& element, ElementAttribut attribut) const override;

    ZwischenablageInhalt zwischenablage() const override;
    void zwischenablageLeeren() override;
    void setZwischenablageText(const QString& text) override;
    std::optional<QString> zwischenablageText() const override;
    void zwischenablageSchreiben(const ZwischenablageInhalt& inhalt) override;
    qint64 changeCount() const override { return m_changeCount; }

    std::uint64_t modifierFlags() const override;
    void sendePaste() override;
    void sendeKopieren() override;

    // Whether the class names a terminal emulator, which pastes with Ctrl+Shift+V.
    static bool istTerminal(const QString& fensterKlasse);

private:
    unsigned long aktivesFenster() const;
    QString fensterKlasse(unsigned long fenster) const;
    // Terminals paste with Ctrl+Shift+V: known by their window class or accessibility role.
    bool terminalVorne() const;
    void tasten(unsigned long keysym, bool terminal);
    void gehalteneModifierLoslassen();

    Display* m_anzeige = nullptr;
    bool m_xtest = false;
    qint64 m_changeCount = 0;
};
