#pragma once

#include "platform/Desktop.h"
#include "platform/Tastensender.h"

#include <QClipboard>
#include <QObject>
#include <memory>

typedef struct _XDisplay Display;
class AtspiFokus;

// The desktop on X11: the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID, WM_CLASS),
// other applications' fields through AT-SPI (the focus followed by its events, so a lookup
// never waits on another program), the CLIPBOARD selection through QClipboard
// (another owner's contents are read on a connection and thread of their own), and
// keystrokes through XTest. Needs a running QGuiApplication.
//
// Under Xwayland (GNOME) XTest reaches no Wayland window and the X server knows no Wayland
// window in front: there the keys go through `xwaylandTasten`, and the window in front is
// the process that last reported a focus over AT-SPI.
class X11Desktop final : public Desktop {
    Q_OBJECT
public:
    explicit X11Desktop(std::unique_ptr<Tastensender> xwaylandTasten = nullptr, QObject* parent = nullptr);
    ~X11Desktop() override;

    std::optional<FokussierteAnwendung> fokussierteAnwendung() const override;
    std::optional<QRect> fensterRahmen() const override;
    QList<AnwendungsEintrag> laufendeAnwendungen() const override;
    QList<AnwendungsEintrag> installierteAnwendungen() override;
    std::optional<AnwendungsEintrag> anwendung(const QString& id) const override;
    bool kannTastenSenden() const override { return m_xwaylandTasten ? m_xwaylandTasten->verfuegbar() : m_xtest; }
    bool kannFelderLesen() const override;
    ElementRef fokusElement(std::optional<pid_t> pid) const override;
    QCoro::Task<std::optional<QString>> attribut(ElementRef element, ElementAttribut attribut) override;
    QCoro::Task<std::optional<Feldart>> feldart(ElementRef element) override;

    QCoro::Task<std::optional<ZwischenablageInhalt>> zwischenablageLesen(std::chrono::milliseconds frist) override;
    void zwischenablageLeeren() override;
    void setZwischenablageText(const QString& text) override;
    QCoro::Task<bool> abgeholt(std::chrono::milliseconds frist) override;
    void zwischenablageSchreiben(const ZwischenablageInhalt& inhalt) override;
    bool pastetAuswahl() const override;
    QCoro::Task<std::optional<ZwischenablageInhalt>> auswahlLesen(std::chrono::milliseconds frist) override;
    void setAuswahlText(const QString& text) override;
    void auswahlZuruecklegen(const ZwischenablageInhalt& inhalt) override;

    Qt::KeyboardModifiers modifiers() const override;
    void sendePaste() override;
    void sendeKopieren() override;

    // Another program asked for the text of setZwischenablageText number `nummer`.
    void abholungMelden(int nummer);

Q_SIGNALS:
    // Our text was fetched, or another program took the clipboard.
    void abholungEntschieden();

private:
    ZwischenablageInhalt eigenerInhalt(QClipboard::Mode modus = QClipboard::Clipboard);
    unsigned long aktivesFenster() const;
    QString fensterKlasse(unsigned long fenster) const;
    // The identity of the window's application (desktop file id, else window class).
    QString kennung(unsigned long fenster) const;
    // Terminals paste with Ctrl+Shift+V: known by their window class or accessibility role.
    bool terminalVorne() const;
    // The letter's key; on layouts without it, the key at its position (XKB name).
    void tasten(unsigned long keysym, const char* position, bool terminal);
    // Shift+Insert, xterm's paste of the selection.
    void umschaltEinfg();
    void gehalteneModifierLoslassen();

    Display* m_anzeige = nullptr;
    std::unique_ptr<AtspiFokus> m_atspi;
    Anwendungsverzeichnis m_verzeichnis;
    bool m_xtest = false;
    std::unique_ptr<Tastensender> m_xwaylandTasten;
    pid_t m_zuletztFokussiert = 0; // by AT-SPI, for Wayland windows under Xwayland
    int m_textNummer = 0; // of the last setZwischenablageText
    int m_gepastet = -1; // the last of those the paste keys were sent for
    int m_abgeholt = -1; // the last of those a paste fetched
    int m_auswahlNummer = -1; // the text number offered as the selection
    bool m_eigeneLesung = false;
};
