/*
 * Shows the engine's state as a tray icon and opens a popover beside it. Signals from the engine
 * and the meeting lead, one event-loop turn later, to updateIcon, which feeds both m_sni and the
 * Qt tray icon if there is one. symbolOrtWaehlen creates that Qt icon only when m_sni reports that
 * it isn't displayed. Clicks on either icon end in togglePopover, while eventFilter closes the
 * popover on Escape or loss of focus and notes when it was hidden.
 */
#include "MenubarController.h"

#include "core/DictationEngine.h"
#include "meeting/Besprechung.h"
#include "platform/Log.h"
#include "ui/Bildschirme.h"
#include "ui/Symbole.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The click on the tray item that closed the popover must not open it again.
constexpr qint64 wiederoeffnenSperreMs = 300;

// White on a dark window colour (lightness below 128), dark grey on a light one. The colour is
// worked out when an icon is drawn, so a palette change shows with the next symbol.
QColor symbolFarbe()
{
    // Template images follow the panel; the panel usually follows the desktop's palette.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? QColor(Qt::white)
                                                                             : QColor(0x30, 0x30, 0x30);
}

} // namespace

MenubarController::MenubarController(
    DictationEngine& engine, std::unique_ptr<QWidget> inhalt, Besprechung* besprechung, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_besprechung(besprechung)
    // Not a Qt::Popup: Qt keeps popups off the accessibility bus, and screen readers must
    // read the popover. It closes when it loses the focus instead, or on Escape.
    , m_popover(std::make_unique<QFrame>(
          nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint))
{
    static_cast<QFrame*>(m_popover.get())->setFrameShape(QFrame::StyledPanel);
    m_popover->setObjectName(QStringLiteral("velodiktPopover"));
    m_popover->setWindowTitle(QStringLiteral("Velodikt"));
    auto* layout = new QVBoxLayout(m_popover.get());
    layout->setContentsMargins(1, 1, 1, 1);
    // Ties the popover's size to the content's size hint, so it grows and shrinks with the content
    // and can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // addWidget makes the popover the parent of the content and so its owner; release() keeps the
    // unique_ptr from deleting it a second time.
    layout->addWidget(inhalt.release());
    m_popover->installEventFilter(this);

    // The item reports screen pixels, while popoverRahmen calculates in Qt's logical coordinates,
    // hence the conversion.
    connect(&m_sni, &StatusNotifierItem::aktiviert, this,
        [this](QPoint pixel) { togglePopover(Bildschirme::logisch(pixel)); });
    connect(&m_sni, &StatusNotifierItem::geprueft, this, &MenubarController::symbolOrtWaehlen);

    QPointer<MenubarController> schwach(this);
    // Queued, so updateIcon runs after the engine has finished its current change and reads
    // settled flags. The text is also fetched only then, not taken from the signal.
    auto folgen = [this, schwach] {
        QMetaObject::invokeMethod(
            this,
            [this, schwach] {
                if (schwach)
                    updateIcon(m_engine.status());
            },
            Qt::QueuedConnection);
    };
    // The flags may settle a turn after the status text; the icon follows both.
    connect(&engine, &DictationEngine::statusChanged, this, folgen);
    connect(&engine, &DictationEngine::isRecordingChanged, this, folgen);
    connect(&engine, &DictationEngine::isProcessingChanged, this, folgen);
    if (besprechung)
        connect(besprechung, &Besprechung::phaseChanged, this, folgen);
    // Sets m_symbol and m_tooltip from the start; symbolOrtWaehlen later copies both into a newly
    // made tray icon.
    updateIcon(engine.status());
}

MenubarController::~MenubarController() = default;

// The order is the priority: a dictation being recorded hides one being processed, and both hide a
// running meeting. With a meeting running and a dictation in processing, the result is "waveform".
QString MenubarController::symbol(bool isRecording, bool isProcessing, bool besprechungLaeuft)
{
    if (isRecording)
        return QStringLiteral("mic.fill.badge.xmark");
    if (isProcessing)
        return QStringLiteral("waveform");
    if (besprechungLaeuft)
        return QStringLiteral("record.circle");
    return QStringLiteral("mic.fill");
}

// Theme icon names use hyphens: "mic.fill" becomes "velodikt-mic-fill-symbolic".
QString MenubarController::themenSymbol(const QString& symbol)
{
    return QStringLiteral("velodikt-") + QString(symbol).replace(QLatin1Char('.'), QLatin1Char('-'))
        + QStringLiteral("-symbolic");
}

void MenubarController::updateIcon(const QString& status)
{
    const QString neu = symbol(m_engine.isRecording(), m_engine.isProcessing(),
        m_besprechung && m_besprechung->phase().art == BesprechungsPhase::Art::laeuft);
    // Drawing five sizes is spared while the symbol stays the same; the tooltip below is set every
    // time, since the status text can change without it.
    if (neu != m_symbol) {
        m_symbol = neu;
        const QColor farbe = symbolFarbe();
        if (m_statusItem)
            m_statusItem->setIcon(Symbole::icon(neu, farbe));
        QList<QImage> bilder;
        for (int groesse : {16, 22, 24, 32, 48})
            bilder.append(Symbole::bild(neu, farbe, groesse).toImage());
        m_sni.setSymbol(themenSymbol(neu), bilder);
    }
    m_tooltip = QStringLiteral("Velodikt – ") + status;
    if (m_statusItem)
        m_statusItem->setToolTip(m_tooltip);
    m_sni.setTooltip(status);
}

// Decides which of the two icons is used, and may run repeatedly as the panel comes and goes. Once
// m_sni is displayed, the Qt icon is only hidden, so it can be shown again later without being
// made anew.
void MenubarController::symbolOrtWaehlen(SniLage lage)
{
    switch (lage) {
    case SniLage::angezeigt:
        if (m_statusItem)
            m_statusItem->hide();
        return;
    case SniLage::keineAntwort:
        // Qt's tray would ask the same hung panel and wait for it.
        qCWarning(lcApp) << "Die Leiste antwortet nicht – Velodikt läuft vorerst ohne Symbol weiter.";
        return;
    case SniLage::ohneLeiste:
    case SniLage::ohneAnzeige:
        break;
    }
    if (!m_statusItem) {
        // Only now: Qt's tray asks the panel's watcher synchronously when it is made.
        m_statusItem = std::make_unique<QSystemTrayIcon>();
        m_statusItem->setIcon(Symbole::icon(m_symbol, symbolFarbe()));
        m_statusItem->setToolTip(m_tooltip);
        connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason grund) {
            if (grund == QSystemTrayIcon::Trigger || grund == QSystemTrayIcon::DoubleClick)
                togglePopover();
        });
    }
    if (m_statusItem->isVisible())
        return;
    // exchange runs only if no tray was found, so the warning appears once and a tray that is
    // present doesn't use it up.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !std::exchange(m_ohneTrayGewarnt, true))
        qCWarning(lcApp) << "Kein Infobereich (System Tray) gefunden – Velodikt läuft ohne Symbol weiter; "
                            "Tastenkürzel und Overlay funktionieren, ein zweiter Start öffnet die Übersicht.";
    // Panels often start after the applications of the session.
    m_statusItem->show();
}

void MenubarController::togglePopover(std::optional<QPoint> punkt)
{
    if (m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    // A click on the icon first takes the focus from the popover, which closes it, and then
    // arrives here as a request to open. If it was hidden 120 ms ago the click is dropped; after
    // 500 ms it opens again.
    if (m_geschlossenSeit.isValid() && m_geschlossenSeit.elapsed() < wiederoeffnenSperreMs)
        return;
    m_popover->adjustSize();
    m_popover->setGeometry(popoverRahmen(punkt));
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
}

bool MenubarController::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt != m_popover.get())
        return QObject::eventFilter(objekt, ereignis);
    switch (ereignis->type()) {
    case QEvent::Hide:
        // Hide arrives however the popover was closed, so the time is right for Escape, loss of
        // focus and a click alike.
        m_geschlossenSeit.start();
        break;
    case QEvent::WindowDeactivate:
        // Deferred: the window that takes the focus may be the one a row of the popover opens.
        QMetaObject::invokeMethod(
            m_popover.get(),
            [popover = m_popover.get()] {
                if (!popover->isActiveWindow())
                    popover->close();
            },
            Qt::QueuedConnection);
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(ereignis)->key() == Qt::Key_Escape) {
            m_popover->close();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(objekt, ereignis);
}

// Centres the popover under the icon and keeps it on the screen. For a 1920×1080 area at the
// origin, a 320×400 popover and a click at (1900, 10), the left edge would be 1740; it is limited
// to 1919 − 320 = 1599, and the top is 14. With the click at y = 1070 it opens upwards, with its
// bottom at 1066 and its top at 667.
QRect MenubarController::popoverRahmen(std::optional<QPoint> punkt) const
{
    const QSize groesse = m_popover->sizeHint();
    QRect anker = punkt ? QRect(*punkt, QSize(1, 1)) : m_statusItem ? m_statusItem->geometry() : QRect();
    // An anchor that lies on no screen falls back to the primary one; the fixed rectangle below
    // covers having no screen at all.
    const QScreen* screen = anker.isValid() ? QGuiApplication::screenAt(anker.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect flaeche = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (!anker.isValid()) // no tray: the top right corner, where trays usually are
        anker = QRect(flaeche.right() - 24, flaeche.top(), 1, 1);
    QRect rahmen(QPoint(anker.center().x() - groesse.width() / 2, anker.bottom() + 4), groesse);
    if (anker.center().y() > flaeche.center().y()) // a panel at the bottom: open upwards
        rahmen.moveBottom(anker.top() - 4);
    // The inner max keeps the upper limit from falling below the lower one, for which std::clamp
    // is undefined. A popover wider than the screen then starts at the left edge.
    rahmen.moveLeft(
        std::clamp(rahmen.left(), flaeche.left(), std::max(flaeche.left(), flaeche.right() - rahmen.width())));
    rahmen.moveTop(
        std::clamp(rahmen.top(), flaeche.top(), std::max(flaeche.top(), flaeche.bottom() - rahmen.height())));
    return rahmen;
}
