/*
 * Draws what the overlay window shows: a hint pill, a listening pill and a card with live text,
 * stacked at the bottom edge. OverlayInhalt follows the overlay's state: on each change it picks
 * the pill or the card and passes the status on. Clicks travel back to LiveOverlay through
 * callbacks that check whether it still exists. From the placed widgets it also derives two
 * regions, the drawn shapes and the parts that take a click, so both are right only once the
 * layout has run.
 */
#include "OverlayInhalt.h"

#include "OverlayPillen.h"
#include "OverlayZeichnen.h"
#include "PegelAnzeige.h"
#include "Symbole.h"
#include "core/DictationEngine.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

using namespace OverlayZeichnen;

// ---- LiveOverlayView

namespace {

// A filled shape behind its children: the live card's rounded rectangle, the level's capsule.
class Flaeche final : public QWidget {
public:
    Flaeche(qreal radius, QColor fuellung, std::optional<QColor> rand)
        : m_radius(radius)
        , m_fuellung(std::move(fuellung))
        , m_rand(std::move(rand))
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side, so that the 1 pixel border lies fully inside the
        // widget and on whole pixels.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Limited to half the height, which turns an oversized radius into a capsule: with 1000
        // and a widget 25 high, the rectangle is 24 high and the radius becomes 12.
        const qreal radius = std::min(m_radius, r.height() / 2);
        QPainterPath form;
        form.addRoundedRect(r, radius, radius);
        p.fillPath(form, m_fuellung);
        if (m_rand) {
            p.setPen(QPen(*m_rand, 1));
            p.drawPath(form);
        }
    }

private:
    qreal m_radius;
    QColor m_fuellung;
    std::optional<QColor> m_rand;
};

} // namespace

// The child widgets start without a parent; adding them to the layouts gives them one, and with it
// their owner. `klick` may be empty, which mousePressEvent checks.
LiveOverlayView::LiveOverlayView(
    DictationEngine& engine, PegelAnzeige& pegel, std::function<void()> klick, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_klick(std::move(klick))
    , m_pegelKapsel(new Flaeche(1000, OverlayFarben::lila, std::nullopt))
    , m_balken(new PegelBalken(PegelBalken::standardFaktoren, Qt::white))
    , m_symbol(new QLabel)
    , m_text(new QLabel)
    , m_animation(pegelAnimation(this))
{
    // The card is 620 wide; the 6 on each side are the layout's margins and leave room for the
    // shadow. The height is fixed as well, and the stretch above keeps the card at the bottom
    // while it grows with its text.
    setFixedSize(620 + 2 * 6, 96);
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(6, 0, 6, 2);
    aussen->addStretch();
    auto* karte = new Flaeche(14, hintergrund(palette()), umriss);
    karte->setObjectName(QStringLiteral("karte"));
    aussen->addWidget(karte);

    auto* kapselZeile = new QHBoxLayout(m_pegelKapsel);
    kapselZeile->setContentsMargins(9, 5, 9, 5);
    kapselZeile->addWidget(m_balken);

    auto* zeile = new QHBoxLayout(karte);
    zeile->setContentsMargins(16, 12, 16, 12);
    zeile->setSpacing(10);
    zeile->addWidget(m_pegelKapsel, 0, Qt::AlignVCenter);
    zeile->addWidget(m_symbol, 0, Qt::AlignVCenter);
    zeile->addWidget(m_text, 1);
    m_symbol->setFixedSize(18, 18);
    m_text->setFont(schrift(font(), 14, QFont::Normal));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Room for three lines at most; longer text does not make the card any taller.
    m_text->setMaximumHeight(3 * m_text->fontMetrics().lineSpacing());
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_animation, &QVariantAnimation::valueChanged, m_balken,
        [this](const QVariant& wert) { m_balken->setPegel(wert.toReal()); });
    // Each new level starts from the value the bars show now, not from the last target, so a level
    // arriving in mid-animation causes no jump. Holding `pegel` by reference is fine here, as the
    // connection ends with its sender.
    connect(&pegel, &PegelAnzeige::pegelChanged, this, [this, &pegel] {
        m_animation->stop();
        m_animation->setStartValue(m_balken->pegel());
        m_animation->setEndValue(qreal(pegel.pegel()));
        m_animation->start();
    });
    connect(&engine, &DictationEngine::liveTextChanged, this, &LiveOverlayView::aktualisieren);
    connect(&engine, &DictationEngine::isRecordingChanged, this, &LiveOverlayView::aktualisieren);
    aktualisieren();
}

void LiveOverlayView::setPille(std::optional<PillenStatus> pille)
{
    m_pille = pille;
    aktualisieren();
}

QString LiveOverlayView::angezeigterText() const
{
    return m_text->text();
}

// Brings icon, text and cursor in line with the status and the engine. While listening, the level
// capsule takes the place of the icon. Live text wins over both placeholders, and only the
// listening one offers the click, since only then does mousePressEvent act on it.
void LiveOverlayView::aktualisieren()
{
    const bool hoert = m_pille == PillenStatus::hoertZu;
    m_pegelKapsel->setVisible(hoert);
    m_symbol->setVisible(!hoert);
    if (!hoert) {
        const QColor farbe = m_engine.isRecording() ? QColor(Qt::red) : palette().color(QPalette::PlaceholderText);
        m_symbol->setPixmap(Symbole::bild(QStringLiteral("audio-x-generic"), farbe, 16, devicePixelRatioF()));
    }
    const QString live = m_engine.liveText();
    QPalette farben = m_text->palette();
    if (!live.isEmpty()) {
        m_text->setText(live);
        farben.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    } else {
        m_text->setText(hoert ? QStringLiteral("Hört zu … Klick = Stopp") : QStringLiteral("Ich höre zu…"));
        farben.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    }
    m_text->setPalette(farben);
    setCursor(hoert ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The shadow is painted by the parent because it reaches beyond the card; the card is a child and
// is drawn over it afterwards. The radius of 14 must match the card's own.
void LiveOverlayView::paintEvent(QPaintEvent*)
{
    const QWidget* karte = findChild<QWidget*>(QStringLiteral("karte"));
    if (!karte)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath form;
    form.addRoundedRect(QRectF(karte->geometry()), 14, 14);
    schatten(p, form, Qt::black, 0.25, 12, {0, 4});
}

void LiveOverlayView::mousePressEvent(QMouseEvent* e)
{
    const QWidget* karte = findChild<QWidget*>(QStringLiteral("karte"));
    // The view is larger than the card. A click beside the card is ignored, so Qt offers it to the
    // parent instead.
    if (!karte || !karte->geometry().contains(e->position().toPoint())) {
        e->ignore();
        return;
    }
    if (m_pille == PillenStatus::hoertZu && m_klick)
        m_klick();
}

// ---- OverlayInhalt

OverlayInhalt::OverlayInhalt(LiveOverlay& overlay, QWidget* parent)
    : QWidget(parent)
    , m_overlay(overlay)
{
    // The callbacks live in the child widgets and may be called after the overlay is gone; the
    // guarded pointer then turns the click into nothing.
    QPointer<LiveOverlay> schwach(&overlay);
    m_hinweis = new HinweisPille([schwach] {
        if (schwach)
            schwach->hinweisKnopf();
    });
    auto geklickt = [schwach] {
        if (schwach)
            schwach->pilleGeklickt();
    };
    m_pille = new HoertZuPille(overlay.pegel(), geklickt);
    m_live = new LiveOverlayView(overlay.engine(), overlay.pegel(), geklickt);

    auto* stapel = new QVBoxLayout(this);
    stapel->setSpacing(0);
    stapel->setContentsMargins(10, 0, 10, 0);
    stapel->addStretch();
    stapel->addWidget(m_hinweis, 0, Qt::AlignHCenter);
    stapel->addWidget(m_pille, 0, Qt::AlignHCenter);
    stapel->addWidget(m_live, 0, Qt::AlignHCenter);
    connect(&overlay.zustand(), &OverlayZustand::geaendert, this, &OverlayInhalt::zeichnen);
    zeichnen();
}

// Pill and card exclude each other: with live text the card takes over and shows the status
// itself. A hint or status that has gone is not passed to its pill, which keeps its last content
// while hidden.
void OverlayInhalt::zeichnen()
{
    const OverlayZustand& z = m_overlay.zustand();
    if (z.hinweis())
        m_hinweis->setHinweis(*z.hinweis());
    m_hinweis->setVisible(z.hinweis().has_value());
    if (z.pille())
        m_pille->setStatus(*z.pille());
    m_pille->setVisible(z.pille() && !z.liveText());
    m_live->setPille(z.pille());
    m_live->setVisible(z.liveText());
}

// isVisibleTo asks about the widget within this parent, so it also works while the window itself
// is still hidden. Each shape is moved into this widget's coordinates.
QRegion OverlayInhalt::umriss(bool hinweis, bool pille, bool live) const
{
    QPainterPath pfad;
    if (hinweis && m_hinweis->isVisibleTo(this))
        pfad.addPath(kapselPfad(QRectF(m_hinweis->geometry()).adjusted(6, 2, -6, -4)));
    if (pille && m_pille->isVisibleTo(this)) {
        // A loud level's swell is cut off here; a grey fringe around the pill would be worse.
        pfad.addPath(kapselPfad(m_pille->kapsel().translated(m_pille->pos())));
    }
    if (live && m_live->isVisibleTo(this)) {
        if (const QWidget* karte = m_live->findChild<QWidget*>(QStringLiteral("karte")))
            pfad.addRoundedRect(QRectF(karte->geometry().translated(m_live->pos())), 14, 14);
    }
    // toFillPolygon joins the separate shapes into one polygon, and the winding rule keeps areas
    // filled where shapes overlap.
    return QRegion(pfad.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QRegion OverlayInhalt::form() const
{
    return umriss(true, true, true);
}

// A hint takes clicks only with an `aktion`, pill and card only while listening. Listening with a
// plain hint gives umriss(false, true, true), which leaves whichever of pill and card is visible.
QRegion OverlayInhalt::klickFlaeche() const
{
    const OverlayZustand& z = m_overlay.zustand();
    const bool hoertZu = z.pille() == PillenStatus::hoertZu;
    return umriss(z.hinweis() && z.hinweis()->aktion, hoertZu, hoertZu);
}

// ---- OverlayFenster
