/*
 * Paints the overlay's capsules and turns clicks on them into callbacks. For the listening pill, a
 * level signal from PegelAnzeige starts a short animation, the animation writes the drawn level,
 * and paintEvent reads that value. A change of status picks the other face, with its own width,
 * name and cursor, and starts or stops the spinner. The widths in sizeHint and the steps in
 * paintEvent describe the same row and have to change together. The hint works differently: child
 * widgets in a layout carry its content, and just the capsule behind them is painted.
 */
#include "OverlayPillen.h"

#include "OverlayZeichnen.h"
#include "PegelAnzeige.h"
#include "Symbole.h"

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

using namespace OverlayZeichnen;

// ---- PegelBalken

PegelBalken::PegelBalken(QList<qreal> faktoren, QColor farbe, QWidget* parent)
    : QWidget(parent)
    , m_faktoren(std::move(faktoren))
    , m_farbe(std::move(farbe))
{
    // The initialiser list has filled m_faktoren by now, which sizeHint needs. The factors have no
    // setter, so the size fixed here stays right.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize PegelBalken::sizeHint() const
{
    return {breite(int(m_faktoren.size())), 20};
}

void PegelBalken::setPegel(qreal pegel)
{
    // Held to 0…1 so that a bar with factor 1 reaches at most 16 + 4 = 20 points, the widget's
    // height. An unchanged level returns early and costs no repaint.
    pegel = std::clamp(pegel, 0.0, 1.0);
    if (pegel == m_pegel)
        return;
    m_pegel = pegel;
    update();
}

void PegelBalken::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_farbe);
    for (int i = 0; i < m_faktoren.size(); ++i) {
        // Bars repeat every 6 points (3 of bar, 3 of gap) and grow from the middle: level 0.5 with
        // factor 0.8 gives 10.4 points, so the top lies at 4.8.
        const qreal h = balkenHoehe(m_pegel, m_faktoren.at(i));
        p.drawRoundedRect(QRectF(i * 6, (20 - h) / 2, 3, h), 1.5, 1.5);
    }
}

// ---- HoertZuPille

namespace {

// For assistive technologies the pill is one element: a button while it listens.
class PillenZugang final : public QAccessibleWidget {
public:
    explicit PillenZugang(HoertZuPille* pille)
        : QAccessibleWidget(pille, QAccessible::Button)
        , m_pille(pille)
    { }
    // Worked out on each query, so the role follows the pill's status; the Button passed to the
    // base class is overridden by this.
    QAccessible::Role role() const override
    {
        return m_pille->status() == PillenStatus::hoertZu ? QAccessible::Button : QAccessible::StaticText;
    }
    QStringList actionNames() const override
    {
        return m_pille->status() == PillenStatus::hoertZu ? QStringList {pressAction()} : QStringList {};
    }
    void doAction(const QString& name) override
    {
        // The status is tested again because an assistive client may still hold the action name
        // from before the pill switched to writing.
        if (name == pressAction() && m_pille->status() == PillenStatus::hoertZu)
            m_pille->klicken();
    }
    int childCount() const override { return 0; }

private:
    HoertZuPille* m_pille;
};

// Null leaves the object to Qt's other factories. The class name is what justifies the
// static_cast, so renaming the class means changing the string too.
QAccessibleInterface* zugangFuer(const QString& klasse, QObject* objekt)
{
    if (klasse == QLatin1String("HoertZuPille") && objekt && objekt->isWidgetType())
        return new PillenZugang(static_cast<HoertZuPille*>(objekt));
    return nullptr;
}

} // namespace

HoertZuPille::HoertZuPille(PegelAnzeige& pegel, std::function<void()> klick, QWidget* parent)
    : QWidget(parent)
    , m_pegelAnzeige(pegel)
    , m_klick(std::move(klick))
    , m_animation(pegelAnimation(this))
    , m_spinnerTakt(new QTimer(this))
{
    // Accessibility factories are global to the process: the static lets the first pill install
    // this one and later pills skip it.
    [[maybe_unused]] static const bool zugang = [] {
        QAccessible::installFactory(zugangFuer);
        return true;
    }();
    setFixedHeight(50);
    // The one place that changes m_pegel, so whatever is drawn has gone through the animation.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& wert) {
        m_pegel = wert.toReal();
        update();
    });
    connect(&pegel, &PegelAnzeige::pegelChanged, this, &HoertZuPille::pegelUebernehmen);
    m_spinnerTakt->setInterval(80);
    connect(m_spinnerTakt, &QTimer::timeout, this, [this] {
        m_spinner = (m_spinner + 1) % 12;
        update();
    });
    // Has to come last: setStatus uses the animation and the timer, and it also sets the first
    // accessible name, cursor and level.
    setStatus(PillenStatus::hoertZu);
}

void HoertZuPille::setStatus(PillenStatus status)
{
    m_status = status;
    const bool hoert = status == PillenStatus::hoertZu;
    setAccessibleName(hoert ? QStringLiteral("Velodikt hört zu") : QStringLiteral("Velodikt schreibt"));
    setAccessibleDescription(hoert ? QStringLiteral("Klicken beendet die Aufnahme") : QString());
    setCursor(hoert ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The timer runs just while writing, so a listening pill is not repainted for a hidden
    // spinner. One turn takes 12 × 80 = 960 ms.
    if (hoert)
        m_spinnerTakt->stop();
    else
        m_spinnerTakt->start();
    // Run on a status change too, not just on a new level: when writing begins the target becomes
    // 0 and the swell eases away.
    pegelUebernehmen();
    updateGeometry();
    update();
}

// Starts again from the level as drawn, not from the old target. If a run from 0.4 to 0.8 is
// interrupted at 0.6, the next one begins at 0.6 and the pill does not jump. Start and end are
// both qreal, since QVariantAnimation interpolates between values of one type.
void HoertZuPille::pegelUebernehmen()
{
    const qreal ziel = m_status == PillenStatus::hoertZu ? qreal(m_pegelAnzeige.pegel()) : 0.0;
    m_animation->stop();
    m_animation->setStartValue(m_pegel);
    m_animation->setEndValue(ziel);
    m_animation->start();
}

// Adds up the row exactly as paintEvent walks it. Five bars take 5 × 3 + 4 × 3 = 27 points, then
// come a gap of 10, the large text, another 10 and the small text; the spinner counts as 14.
QSize HoertZuPille::sizeHint() const
{
    const QFontMetrics gross(schrift(font(), 13, QFont::DemiBold));
    const QFontMetrics klein(schrift(font(), 11, QFont::Normal));
    int inhalt = 0;
    if (m_status == PillenStatus::hoertZu)
        inhalt = PegelBalken::breite(int(PegelBalken::standardFaktoren.size())) + 10
            + gross.horizontalAdvance(QStringLiteral("Hört zu")) + 10
            + klein.horizontalAdvance(QStringLiteral("Klick = Stopp"));
    else
        inhalt = 14 + 10 + gross.horizontalAdvance(QStringLiteral("Schreibt…"));
    // Room beside the capsule for its shadow and its swell.
    return {inhalt + 2 * 16 + 2 * 18, 50};
}

// Takes its width from sizeHint, not from the widget, so a wider widget just centres it. With a
// font of up to 20 points it is 38 high and, shifted up by 2, leaves 4 points above and 8 below,
// where the shadow falls.
QRectF HoertZuPille::kapsel() const
{
    const QFontMetrics gross(schrift(font(), 13, QFont::DemiBold));
    const qreal hoehe = std::max(20, gross.height()) + 2 * 9;
    const qreal breite = sizeHint().width() - 2 * 18;
    return {(width() - breite) / 2, (height() - hoehe) / 2 - 2, breite, hoehe};
}

void HoertZuPille::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF k = kapsel();
    const qreal level = m_pegel;

    // Scales about the capsule's centre; without the two translations it would grow away from the
    // widget's top left corner. Bars and text are drawn under the same transform and swell along,
    // by 5 % at full level.
    p.translate(k.center());
    p.scale(1 + 0.05 * level, 1 + 0.05 * level);
    p.translate(-k.center());

    const QPainterPath form = kapselPfad(k);
    // At level 0 the shadow has opacity 0.25 and radius 6, at level 1 it has 0.6 and 16.
    schatten(p, form, OverlayFarben::lila, 0.35 * level + 0.25, 10 * level + 6, {0, 2});
    p.fillPath(form, OverlayFarben::lila);

    p.setPen(Qt::white);
    // The left edge of the next piece; it moves right by the widths and gaps that sizeHint has
    // counted.
    qreal x = k.left() + 16;
    const QFont gross = schrift(font(), 13, QFont::DemiBold);
    const QFontMetrics fm(gross);
    if (m_status == PillenStatus::hoertZu) {
        const QList<qreal>& faktoren = PegelBalken::standardFaktoren;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < faktoren.size(); ++i) {
            const qreal h = PegelBalken::balkenHoehe(level, faktoren.at(i));
            p.drawRoundedRect(QRectF(x + i * 6, k.center().y() - h / 2, 3, h), 1.5, 1.5);
        }
        // Five bars at a step of 6 make 30; less the last gap of 3 that is the 27 of
        // PegelBalken::breite, then 10 of space.
        x += faktoren.size() * 6 - 3 + 10;
        p.setPen(Qt::white);
        p.setFont(gross);
        const QString hoert = QStringLiteral("Hört zu");
        p.drawText(QRectF(x, k.top(), fm.horizontalAdvance(hoert), k.height()), Qt::AlignVCenter, hoert);
        x += fm.horizontalAdvance(hoert) + 10;
        QColor blass = Qt::white;
        blass.setAlphaF(0.75f);
        p.setPen(blass);
        p.setFont(schrift(font(), 11, QFont::Normal));
        p.drawText(QRectF(x, k.top(), k.right() - x, k.height()), Qt::AlignVCenter, QStringLiteral("Klick = Stopp"));
    } else {
        const QRectF kreis(x + 1, k.center().y() - 6, 12, 12);
        for (int i = 0; i < 12; ++i) {
            QColor c = Qt::white;
            // The stroke at m_spinner is faintest (0.25) and the one just before it is full white.
            // With m_spinner = 3, stroke 3 gives 0 and stroke 2 gives 11, so the bright end moves
            // clockwise with each tick. Adding 12 keeps the remainder from going negative.
            c.setAlphaF(float(0.25 + 0.75 * ((i + 12 - m_spinner) % 12) / 11.0));
            p.save();
            p.translate(kreis.center());
            p.rotate(i * 30);
            p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -3), QPointF(0, -6));
            p.restore();
        }
        x += 14 + 10;
        p.setFont(gross);
        p.drawText(QRectF(x, k.top(), k.right() - x, k.height()), Qt::AlignVCenter, QStringLiteral("Schreibt…"));
    }
}

void HoertZuPille::mousePressEvent(QMouseEvent* e)
{
    // A press on the margin is ignored, which makes Qt offer it to the parent widget. The test
    // uses the capsule at rest, without the swell.
    if (!kapsel().contains(e->position())) {
        e->ignore();
        return;
    }
    klicken();
}

void HoertZuPille::klicken()
{
    // Calling an empty std::function would throw, so a pill without a callback does nothing.
    if (m_klick)
        m_klick();
}

// ---- HinweisPille

HinweisPille::HinweisPille(std::function<void()> knopf, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this))
    , m_knopf(new QPushButton(this))
{
    setFixedHeight(44);
    auto* zeile = new QHBoxLayout(this);
    // 14/8 points inside the capsule plus room for its shadow.
    zeile->setContentsMargins(20, 10, 20, 12);
    zeile->setSpacing(8);
    zeile->addWidget(m_symbol);
    zeile->addWidget(m_text);
    zeile->addWidget(m_knopf);
    m_text->setFont(schrift(font(), 13, QFont::Medium));
    m_text->setTextFormat(Qt::PlainText);
    m_knopf->setFont(schrift(font(), 12, QFont::Medium));
    // A click on the button must not move the keyboard focus to it.
    m_knopf->setFocusPolicy(Qt::NoFocus);
    m_knopf->setCursor(Qt::PointingHandCursor);
    m_knopf->setStyleSheet(
        QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                       " border: none; border-radius: 5px; padding: 2px 8px; }"));
    connect(m_knopf, &QPushButton::clicked, this, [knopf = std::move(knopf)] {
        if (knopf)
            knopf();
    });
}

void HinweisPille::setHinweis(const OverlayHinweis& hinweis)
{
    m_symbol->setPixmap(Symbole::bild(hinweis.symbol, palette().color(QPalette::WindowText), 16, devicePixelRatioF()));
    // Without a button the text gets 100 points more. Longer text is cut with an ellipsis, while
    // the tooltip and the accessible name keep it whole.
    const int platz = hinweis.aktion ? 400 : 500;
    m_text->setText(m_text->fontMetrics().elidedText(hinweis.text, Qt::ElideRight, platz));
    m_text->setToolTip(hinweis.text);
    m_knopf->setVisible(hinweis.aktion.has_value());
    m_knopf->setText(hinweis.aktion.value_or(QString()));
    setAccessibleName(hinweis.text);
    updateGeometry();
}

void HinweisPille::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // These insets belong to the layout margins set in the constructor: 20 − 6 = 14 at the sides,
    // 10 − 2 and 12 − 4 = 8 above and below.
    const QPainterPath form = kapselPfad(QRectF(rect()).adjusted(6, 2, -6, -4));
    schatten(p, form, Qt::black, 0.2, 8, {0, 3});
    p.fillPath(form, hintergrund(palette()));
    p.setPen(QPen(umriss, 1));
    p.drawPath(form);
}
