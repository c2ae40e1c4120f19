/*
 * Renders the overlay's widgets into an image and hands it to a layer surface, as the widgets
 * themselves never appear on screen. zeigen() lays out the content and starts a timer whose ticks
 * repaint it, until verbergen() stops them. Clicks come back from the surface as points and become
 * mouse events for the widget at that place.
 */
#include "EbenenOverlay.h"

#include "OverlayInhalt.h"
#include "platform/Ebene.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// Animations (level bars, the spinner) change the content between paints.
constexpr int bildAbstandMs = 33;

} // namespace

EbenenOverlay::EbenenOverlay(LiveOverlay& overlay, Ebene& flaeche)
    : m_flaeche(flaeche)
    , m_traeger(std::make_unique<QWidget>())
{
    // Laid out and painted, never a window of its own.
    m_traeger->setAttribute(Qt::WA_DontShowOnScreen);
    m_traeger->setAttribute(Qt::WA_TranslucentBackground);
    m_inhalt = new OverlayInhalt(overlay, m_traeger.get());
    m_traeger->resize(460, 50);
    m_takt.setInterval(bildAbstandMs);
    QObject::connect(&m_takt, &QTimer::timeout, &m_flaeche, [this] { malen(); });
    QObject::connect(&m_flaeche, &Ebene::geklickt, &m_flaeche, [this](QPoint stelle) { klicken(stelle); });
}

EbenenOverlay::~EbenenOverlay()
{
    m_takt.stop();
    m_flaeche.verbergen();
}

void EbenenOverlay::verbergen()
{
    m_takt.stop();
    m_traeger->hide();
    m_flaeche.verbergen();
}

void EbenenOverlay::mausAnnehmen(bool annehmen)
{
    m_mausAnnehmen = annehmen;
    m_flaeche.setEingabe(annehmen ? m_inhalt->klickFlaeche() : QRegion());
}

int EbenenOverlay::natuerlicheBreite()
{
    // Activating the layout first makes the size hint follow the present content.
    m_inhalt->layout()->activate();
    return m_inhalt->sizeHint().width();
}

void EbenenOverlay::zeigen(const QRect& rahmen)
{
    const QScreen* bildschirm = QGuiApplication::screenAt(rahmen.center());
    if (!bildschirm)
        bildschirm = QGuiApplication::primaryScreen();
    // On a screen 1080 high the last row is 1079, so a frame ending at row 1051 gives a margin of
    // 28.
    m_abstand = bildschirm ? std::max(0, bildschirm->geometry().bottom() - rahmen.bottom()) : 0;
    m_traeger->resize(rahmen.size());
    m_inhalt->setGeometry(m_traeger->rect());
    m_traeger->show();
    m_inhalt->layout()->setGeometry(m_inhalt->rect());
    // Forgetting the last picture makes malen() hand one over even when the content looks the
    // same, since the margin may have changed.
    m_bild = QImage();
    malen();
    // The click area depends on the layout, so the input region is set again once the geometry is
    // in place.
    mausAnnehmen(m_mausAnnehmen);
    m_takt.start();
}

void EbenenOverlay::malen()
{
    QImage bild(m_traeger->size(), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    m_traeger->render(&bild, {}, {}, QWidget::DrawChildren);
    if (bild == m_bild && m_flaeche.sichtbar())
        return;
    m_bild = bild;
    m_flaeche.zeigen(m_bild, m_abstand);
}

void EbenenOverlay::klicken(QPoint stelle)
{
    if (!m_mausAnnehmen || !m_inhalt->klickFlaeche().contains(stelle))
        return;
    QWidget* ziel = m_traeger->childAt(stelle);
    if (!ziel)
        return;
    const QPointF lokal = ziel->mapFrom(m_traeger.get(), QPointF(stelle));
    const QPointF global = m_traeger->mapToGlobal(QPointF(stelle));
    // Press and release follow each other directly; on release no button is held any more, hence
    // NoButton as the state.
    for (const QEvent::Type art : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent ereignis(art, lokal, global, Qt::LeftButton,
            art == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(ziel, &ereignis);
    }
}
