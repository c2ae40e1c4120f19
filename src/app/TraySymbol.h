#pragma once

#include "platform/TrayEintrag.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSystemTrayIcon>
#include <chrono>
#include <memory>
#include <optional>

class Besprechung;
class DictationEngine;
class QWidget;

// The tray item: its icon follows the dictation, a click opens the overview at the item,
// below or above it. Panels that speak StatusNotifierItem get our own item (it learns
// where the click was); other trays the XEmbed icon. Without any tray the overview can
// still be opened (a second start does).
class TraySymbol : public QObject {
    Q_OBJECT
public:
    // `inhalt` is the overview's content; the controller owns it. A recording meeting, when
    // given, shows in the icon.
    TraySymbol(DictationEngine& engine, std::unique_ptr<TrayEintrag> eintrag, std::unique_ptr<QWidget> inhalt,
        Besprechung* besprechung = nullptr, QObject* parent = nullptr);
    ~TraySymbol() override;

    // The symbol for the engine's state, by the first matching rule.
    static QString symbol(bool isRecording, bool isProcessing, bool besprechungLaeuft = false);

    // The symbolic theme icon for a symbol name.
    static QString themenSymbol(const QString& symbol);

    // `punkt`: where the item was clicked, in Qt's coordinates, when known.
    void uebersichtUmschalten(std::optional<QPoint> punkt = std::nullopt);
    // The XEmbed tray icon, made once no StatusNotifierItem panel shows the item.
    const QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    bool trayIconSichtbar() const { return m_trayIcon && m_trayIcon->isVisible(); }
    QString tooltip() const { return m_tooltip; }
    const TrayEintrag& trayEintrag() const { return *m_eintrag; }
    QWidget& uebersicht() const { return *m_uebersicht; }
    QString aktuellesSymbol() const { return m_symbol; }
    // The click on the tray item that closed the overview must not open it again: for this
    // long after it closed, nothing opens it.
    void setWiederoeffnenSperre(std::chrono::milliseconds dauer) { m_wiederoeffnenSperre = dauer; }

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void updateIcon(const QString& status);
    void symbolOrtWaehlen(TrayLage lage);
    QRect uebersichtRahmen(std::optional<QPoint> punkt) const;

    DictationEngine& m_engine;
    Besprechung* m_besprechung;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    QString m_tooltip;
    std::unique_ptr<TrayEintrag> m_eintrag;
    bool m_ohneTrayGewarnt = false;
    std::unique_ptr<QWidget> m_uebersicht;
    QString m_symbol;
    QElapsedTimer m_geschlossenSeit;
    std::chrono::milliseconds m_wiederoeffnenSperre {300};
    int m_oeffnungen = 0; // counts the overview's openings
};
