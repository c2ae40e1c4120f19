#include "OverlayFenster.h"

#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QWindow>

OverlayFenster::OverlayFenster(LiveOverlay& overlay, bool durchsichtig, EingabeFlaeche eingabeFlaeche)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_inhalt(new OverlayInhalt(overlay, this))
    , m_durchsichtig(durchsichtig)
    , m_eingabeFlaeche(std::move(eingabeFlaeche))
{
    setObjectName(QStringLiteral("velodiktOverlay"));
    setAttribute(Qt::WA_TranslucentBackground, durchsichtig);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Velodikt"));
    resize(460, 50);
    create();
    mausAnnehmen(false);
    // The shapes that take clicks settle with the layout, sometimes after the window's own
    // size: follow every move and resize of them.
    if (m_eingabeFlaeche) {
        QList<QWidget*> formen {m_inhalt->hinweisPille(), m_inhalt->hoertZuPille(), m_inhalt->liveView()};
        if (QWidget* karte = m_inhalt->liveView()->findChild<QWidget*>(QStringLiteral("karte")))
            formen.append(karte);
        for (QWidget* w : formen)
            w->installEventFilter(this);
    }
}

bool OverlayFenster::eventFilter(QObject* objekt, QEvent* ereignis)
{
    switch (ereignis->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (!std::exchange(m_flaecheGeplant, true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_flaecheGeplant = false;
                    if (!m_durchsichtig)
                        setMask(m_inhalt->form());
                    m_eingabeFlaeche(internalWinId(), m_mausAnnehmen ? m_inhalt->klickFlaeche() : QRegion());
                },
                Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(objekt, ereignis);
}

void OverlayFenster::verbergen()
{
    hide();
}

void OverlayFenster::mausAnnehmen(bool annehmen)
{
    m_mausAnnehmen = annehmen;
    if (m_eingabeFlaeche) {
        eingabeFlaecheSetzen();
        return;
    }
    // The widget re-applies its own flags to the window when shown, so both must agree;
    // setWindowFlags() would hide the window.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowTransparentForInput, !annehmen);
    overrideWindowFlags(flags);
    if (QWindow* fenster = windowHandle())
        fenster->setFlags(flags);
}

void OverlayFenster::eingabeFlaecheSetzen()
{
    m_inhalt->setGeometry(rect());
    m_inhalt->layout()->setGeometry(m_inhalt->rect());
    m_eingabeFlaeche(internalWinId(), m_mausAnnehmen ? m_inhalt->klickFlaeche() : QRegion());
}

int OverlayFenster::natuerlicheBreite()
{
    m_inhalt->layout()->activate();
    return m_inhalt->sizeHint().width();
}

void OverlayFenster::zeigen(const QRect& rahmen)
{
    setGeometry(rahmen);
    if (!m_durchsichtig) {
        // Lay out now: a hidden window gets its resize only when shown.
        m_inhalt->setGeometry(rect());
        m_inhalt->layout()->setGeometry(m_inhalt->rect());
        setMask(m_inhalt->form());
    }
    if (m_eingabeFlaeche)
        eingabeFlaecheSetzen();
    if (!isVisible())
        show();
    // Qt's X11 window keeps the input area at the size it had when clicks were turned on;
    // turning them off and on again makes it cover the new size.
    if (!m_eingabeFlaeche && m_mausAnnehmen && windowHandle()) {
        windowHandle()->setFlag(Qt::WindowTransparentForInput, true);
        windowHandle()->setFlag(Qt::WindowTransparentForInput, false);
    }
    raise();
    update();
}

void OverlayFenster::resizeEvent(QResizeEvent*)
{
    m_inhalt->setGeometry(rect());
    // The window manager may settle the size later than asked.
    if (m_eingabeFlaeche)
        eingabeFlaecheSetzen();
}
