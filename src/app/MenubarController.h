#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

class DictationEngine;
class QWidget;

// The tray item: its icon follows the dictation, a click opens the popover below (or
// above) it. Without a tray the popover can still be opened (a second start does).
class MenubarController : public QObject {
    Q_OBJECT
public:
    // `inhalt` is the popover's content; the controller owns it.
    MenubarController(DictationEngine& engine, std::unique_ptr<QWidget> inhalt, QObject* parent = nullptr);
    ~MenubarController() override;

    // The symbol for the engine's state, by the first matching rule.
    static QString symbol(bool isRecording, bool isProcessing, bool besprechungLaeuft = false);

    void togglePopover();
    const QSystemTrayIcon& statusItem() const { return m_statusItem; }
    QWidget& popover() const { return *m_popover; }
    QString aktuellesSymbol() const { return m_symbol; }

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void updateIcon(const QString& status);
    QRect popoverRahmen() const;

    DictationEngine& m_engine;
    QSystemTrayIcon m_statusItem;
    std::unique_ptr<QWidget> m_popover;
    QString m_symbol;
    QElapsedTimer m_geschlossenSeit;
};
