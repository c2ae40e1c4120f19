/*
 * Keeps the tray item's symbol and tooltip in step with the engine and the meeting, and opens or
 * closes the overview window. Signals queue a call to updateIcon, which derives the symbol from
 * the current flags and passes it to our own item and, if it exists, to Qt's tray icon. The item's
 * check result decides in symbolOrtWaehlen whether that second icon is needed. Clicks end in
 * uebersichtUmschalten, while eventFilter notes when the window was hidden, and that time decides
 * whether the next click may open it again.
 */
#include "TraySymbol.h"

#include "core/DictationEngine.h"
#include "meeting/Besprechung.h"
#include "platform/Log.h"
#include "ui/Bildschirme.h"
#include "ui/Symbole.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Lightness runs from 0 to 255: a window colour of 40 gives white symbols, one of 240 gives dark
// grey ones.
QColor symbolFarbe()
{
    // Template images follow the panel; the panel usually follows the desktop's palette.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? QColor(Qt::white)
                                                                             : QColor(0x30, 0x30, 0x30);
}

} // namespace

TraySymbol::TraySymbol(DictationEngine& engine, std::unique_ptr<TrayEintrag> eintrag, std::unique_ptr<QWidget> inhalt,
    Besprechung* besprechung, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_besprechung(besprechung)
    , m_eintrag(std::move(eintrag))
    // Not a Qt::Popup: Qt keeps popups off the accessibility bus, and screen readers must
    // read the overview. It closes when it loses the focus instead, or on Escape.
    , m_uebersicht(std::make_unique<QFrame>(
          nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint))
{
    static_cast<QFrame*>(m_uebersicht.get())->setFrameShape(QFrame::StyledPanel);
    m_uebersicht->setObjectName(QStringLiteral("velodiktUebersicht"));
    m_uebersicht->setWindowTitle(QStringLiteral("Velodikt"));
    auto* layout = new QVBoxLayout(m_uebersicht.get());
    layout->setContentsMargins(1, 1, 1, 1);
    // The frame follows its content's size hint, so a content that grows or shrinks resizes the
    // window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // From here the frame owns the content as its Qt parent; releasing the pointer prevents a
    // second delete.
    layout->addWidget(inhalt.release());
    m_uebersicht->installEventFilter(this);

    // The item reports device pixels, while the window is placed in Qt's logical coordinates.
    connect(m_eintrag.get(), &TrayEintrag::aktiviert, this,
        [this](QPoint pixel) { uebersichtUmschalten(Bildschirme::logisch(pixel)); });
    connect(m_eintrag.get(), &TrayEintrag::geprueft, this, &TraySymbol::symbolOrtWaehlen);

    QPointer<TraySymbol> schwach(this);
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
    // Called directly, because no signal has come yet: it gives the item its first symbol and
    // tooltip.
    updateIcon(engine.status());
}

// Defined here because the header merely forward-declares QWidget, and deleting through the
// unique_ptr needs the complete type.
TraySymbol::~TraySymbol() = default;

QString TraySymbol::symbol(bool isRecording, bool isProcessing, bool besprechungLaeuft)
{
    // The order is the priority: recording hides processing, and both hide a meeting. With (false,
    // true, true) the result is "audio-x-generic".
    if (isRecording)
        return QStringLiteral("microphone-sensitivity-muted");
    if (isProcessing)
        return QStringLiteral("audio-x-generic");
    if (besprechungLaeuft)
        return QStringLiteral("media-record");
    return QStringLiteral("audio-input-microphone");
}

QString TraySymbol::themenSymbol(const QString& symbol)
{
    // Installed under the names the first versions gave them: desktops' tray settings and
    // launchers may remember these.
    static const QHash<QString, QString> installiert {
        {QStringLiteral("audio-input-microphone"), QStringLiteral("velodikt-mic-fill-symbolic")},
        {QStringLiteral("microphone-sensitivity-muted"), QStringLiteral("velodikt-mic-fill-badge-xmark-symbolic")},
        {QStringLiteral("audio-x-generic"), QStringLiteral("velodikt-waveform-symbolic")},
        {QStringLiteral("media-record"), QStringLiteral("velodikt-record-circle-symbolic")}};
    // A name without an entry falls back to the theme's own naming, so "edit-copy" becomes
    // "edit-copy-symbolic".
    return installiert.value(symbol, symbol + QStringLiteral("-symbolic"));
}

void TraySymbol::updateIcon(const QString& status)
{
    // The symbol comes from the flags and the meeting's phase; the status text serves the tooltip
    // alone. Without a meeting object the third flag is false.
    const QString neu = symbol(m_engine.isRecording(), m_engine.isProcessing(),
        m_besprechung && m_besprechung->phase().art == BesprechungsPhase::Art::laeuft);
    // Rendering is skipped while the symbol stays the same, since several signals can arrive for
    // one change. m_symbol starts empty, so the first call does draw.
    if (neu != m_symbol) {
        m_symbol = neu;
        const QColor farbe = symbolFarbe();
        if (m_trayIcon)
            m_trayIcon->setIcon(Symbole::icon(neu, farbe));
        // Several sizes are sent along, so that a panel can pick one near its own height instead
        // of scaling a single image.
        QList<QImage> bilder;
        for (int groesse : {16, 22, 24, 32, 48})
            bilder.append(Symbole::bild(neu, farbe, groesse).toImage());
        m_eintrag->setSymbol(themenSymbol(neu), bilder);
    }
    // Kept even while there is no Qt tray icon: symbolOrtWaehlen gives it to one that is made
    // later.
    m_tooltip = QStringLiteral("Velodikt – ") + status;
    if (m_trayIcon)
        m_trayIcon->setToolTip(m_tooltip);
    m_eintrag->setTooltip(status);
}

void TraySymbol::symbolOrtWaehlen(TrayLage lage)
{
    // Our own item and Qt's icon must not show side by side. When the panel shows ours, the other
    // is hidden but kept for reuse; when the panel does not answer, nothing changes; the two
    // remaining cases go on to Qt's icon.
    switch (lage) {
    case TrayLage::angezeigt:
        if (m_trayIcon)
            m_trayIcon->hide();
        return;
    case TrayLage::keineAntwort:
        // Qt's tray would ask the same hung panel and wait for it.
        qCWarning(lcApp) << "Die Leiste antwortet nicht – Velodikt läuft vorerst ohne Symbol weiter.";
        return;
    case TrayLage::ohneLeiste:
    case TrayLage::ohneAnzeige:
        break;
    }
    if (!m_trayIcon) {
        // Only now: Qt's tray asks the panel's watcher synchronously when it is made.
        m_trayIcon = std::make_unique<QSystemTrayIcon>();
        m_trayIcon->setIcon(Symbole::icon(m_symbol, symbolFarbe()));
        m_trayIcon->setToolTip(m_tooltip);
        // Qt's signal carries no position, so the overview is placed by the icon's geometry
        // instead of a click point.
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason grund) {
            if (grund == QSystemTrayIcon::Trigger || grund == QSystemTrayIcon::DoubleClick)
                uebersichtUmschalten();
        });
    }
    if (m_trayIcon->isVisible())
        return;
    // The exchange runs only when no tray is available, so the flag is used up by a real warning
    // and the text is logged at most once.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !std::exchange(m_ohneTrayGewarnt, true))
        qCWarning(lcApp) << "Kein Infobereich (System Tray) gefunden – Velodikt läuft ohne Symbol weiter; "
                            "Tastenkürzel und Overlay funktionieren, ein zweiter Start öffnet die Übersicht.";
    // Panels often start after the applications of the session.
    m_trayIcon->show();
}

void TraySymbol::uebersichtUmschalten(std::optional<QPoint> punkt)
{
    // Closing sends a Hide event, on which eventFilter starts the timer checked below.
    if (m_uebersicht->isVisible()) {
        m_uebersicht->close();
        return;
    }
    // The timer is invalid until the overview has been hidden once, so the first opening is not
    // held back. With 300 ms, a call after 120 ms is ignored and one after 300 ms opens. This
    // holds for every caller, not just for clicks.
    if (m_geschlossenSeit.isValid() && std::chrono::milliseconds(m_geschlossenSeit.elapsed()) < m_wiederoeffnenSperre)
        return;
    m_uebersicht->adjustSize();
    m_uebersicht->setGeometry(uebersichtRahmen(punkt));
    // Counted before showing, so a deferred close that belongs to an earlier opening no longer
    // matches.
    ++m_oeffnungen;
    m_uebersicht->show();
    m_uebersicht->raise();
    m_uebersicht->activateWindow();
}

bool TraySymbol::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt != m_uebersicht.get())
        return QObject::eventFilter(objekt, ereignis);
    switch (ereignis->type()) {
    case QEvent::Hide:
        // Hide arrives however the window was closed, by click, Escape or loss of focus, so the
        // lock is started in this one place.
        m_geschlossenSeit.start();
        break;
    case QEvent::WindowDeactivate:
        // Deferred: the window that takes the focus may be the one a row of the overview opens.
        // An overview opened again meanwhile is not this one's to close.
        QMetaObject::invokeMethod(
            m_uebersicht.get(),
            [this, fenster = m_uebersicht.get(), oeffnung = m_oeffnungen] {
                // If opening 3 lost the focus and the window is already in opening 4, the call
                // still carries 3 and does nothing. A window that has regained the focus also
                // stays open.
                if (oeffnung == m_oeffnungen && !fenster->isActiveWindow())
                    fenster->close();
            },
            Qt::QueuedConnection);
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(ereignis)->key() == Qt::Key_Escape) {
            m_uebersicht->close();
            // The key is used up here; other keys go on to the normal handling.
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(objekt, ereignis);
}

// Example: available area 1920x1048 from y 32, overview 360x400, click at (1800, 16). Centred
// below the click it would start at (1620, 20); the clamps move it to (1559, 32), inside the area.
QRect TraySymbol::uebersichtRahmen(std::optional<QPoint> punkt) const
{
    const QSize groesse = m_uebersicht->sizeHint();
    QRect anker = punkt ? QRect(*punkt, QSize(1, 1)) : m_trayIcon ? m_trayIcon->geometry() : QRect();
    // An icon geometry can be empty, and a point can lie on no screen; both lead to the primary
    // screen.
    const QScreen* screen = anker.isValid() ? QGuiApplication::screenAt(anker.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect flaeche = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (!anker.isValid()) // no tray: the top right corner, where trays usually are
        anker = QRect(flaeche.right() - 24, flaeche.top(), 1, 1);
    QRect rahmen(QPoint(anker.center().x() - groesse.width() / 2, anker.bottom() + 4), groesse);
    if (anker.center().y() > flaeche.center().y()) // a panel at the bottom: open upwards
        rahmen.moveBottom(anker.top() - 4);
    // std::clamp needs a lower bound no greater than the upper one. The max keeps that true for an
    // overview wider than the screen, which then starts at the left edge.
    rahmen.moveLeft(
        std::clamp(rahmen.left(), flaeche.left(), std::max(flaeche.left(), flaeche.right() - rahmen.width())));
    rahmen.moveTop(
        std::clamp(rahmen.top(), flaeche.top(), std::max(flaeche.top(), flaeche.bottom() - rahmen.height())));
    return rahmen;
}
