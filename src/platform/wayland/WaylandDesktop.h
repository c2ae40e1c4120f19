#pragma once

#include "platform/Desktop.h"
#include "platform/Tastensender.h"

#include <QObject>
#include <memory>

class AtspiFokus;
class DataControlAblage;
class Fensterquelle;
class WaylandVerbindung;

// The desktop of a Wayland session: the window in front as the compositor reports it
// (sway's IPC; elsewhere the process that last reported a focus over AT-SPI), other
// applications' fields through AT-SPI as on X11, the clipboard through data control and
// the paste keys through a virtual keyboard of our own or what the desktop lets us use. Wayland reports no modifier
// keys held elsewhere: modifiers() is always none.
class WaylandDesktop final : public Desktop {
    Q_OBJECT
public:
    // `fenster` may be null (a compositor that tells no one its windows); without `tasten`
    // the paste keys come from a virtual keyboard.
    WaylandDesktop(WaylandVerbindung& verbindung, Fensterquelle* fenster,
        std::unique_ptr<Tastensender> tasten = nullptr, QObject* parent = nullptr);
    ~WaylandDesktop() override;

    std::optional<FokussierteAnwendung> fokussierteAnwendung() const override;
    std::optional<QRect> fensterRahmen() const override;
    QList<AnwendungsEintrag> laufendeAnwendungen() const override;
    QList<AnwendungsEintrag> installierteAnwendungen() override;
    std::optional<AnwendungsEintrag> anwendung(const QString& id) const override;
    bool kannTastenSenden() const override;
    bool tastenAusstehend() const override;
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

    Qt::KeyboardModifiers modifiers() const override { return {}; }
    void sendePaste() override;
    void sendeKopieren() override;

    // Not on GNOME.
    bool kannZwischenablage() const override;

Q_SIGNALS:
    // Our text was fetched, or another program took the clipboard.
    void abholungEntschieden();

private:
    QString kennung(const struct WaylandFenster& fenster) const;
    bool terminalVorne() const;

    WaylandVerbindung& m_verbindung;
    Fensterquelle* m_fenster;
    std::unique_ptr<AtspiFokus> m_atspi;
    std::unique_ptr<DataControlAblage> m_ablage;
    std::unique_ptr<DataControlAblage> m_auswahl; // the primary selection
    std::unique_ptr<Tastensender> m_tastatur;
    Anwendungsverzeichnis m_verzeichnis;
    pid_t m_zuletztFokussiert = 0; // by AT-SPI, for compositors without a window list
    int m_textNummer = 0;
    int m_auswahlNummer = -1; // the text number last offered as the selection
    int m_gepastet = -1;
    int m_abgeholt = -1;
};
