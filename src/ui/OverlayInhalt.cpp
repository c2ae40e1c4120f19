#include "OverlayInhalt.h"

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

namespace {

constexpr int pegelAnimationMs = 80;

QFont schrift(const QFont& basis, int pixel, QFont::Weight gewicht)
{
    QFont f = basis;
    f.setPixelSize(pixel);
    f.setWeight(gewicht);
    return f;
}

// A soft shadow under a shape: rings of falling opacity out to the blur radius.
void schatten(
    QPainter& p, const QPainterPath& form, const QColor& farbe, qreal deckkraft, qreal radius, QPointF versatz)
{
    constexpr int ringe = 6;
    p.save();
    p.setPen(Qt::NoPen);
    p.translate(versatz);
    for (int i = ringe; i >= 1; --i) {
        const qreal weite = radius * i / ringe;
        QColor c = farbe;
        c.setAlphaF(float(deckkraft / ringe));
        QPainterPathStroker stift;
        stift.setWidth(2 * weite);
        stift.setJoinStyle(Qt::RoundJoin);
        p.fillPath(stift.createStroke(form).united(form), c);
    }
    p.restore();
}

QPainterPath kapselPfad(const QRectF& r)
{
    QPainterPath pfad;
    pfad.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return pfad;
}

QColor hintergrund(const QPalette& palette)
{
    QColor c = palette.color(QPalette::Window);
    c.setAlphaF(0.94f);
    return c;
}

const QColor umriss(128, 128, 128, 46);

QVariantAnimation* pegelAnimation(QObject* parent)
{
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(pegelAnimationMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    return animation;
}

} // namespace

// ---- PegelBalken

PegelBalken::PegelBalken(QList<qreal> faktoren, QColor farbe, QWidget* parent)
    : QWidget(parent)
    , m_faktoren(std::move(faktoren))
    , m_farbe(std::move(farbe))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize PegelBalken::sizeHint() const
{
    return {breite(int(m_faktoren.size())), 20};
}

void PegelBalken::setPegel(qreal pegel)
{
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
        if (name == pressAction() && m_pille->status() == PillenStatus::hoertZu)
            m_pille->klicken();
    }
    int childCount() const override { return 0; }

private:
    HoertZuPille* m_pille;
};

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
    [[maybe_unused]] static const bool zugang = [] {
        QAccessible::installFactory(zugangFuer);
        return true;
    }();
    setFixedHeight(50);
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
    setStatus(PillenStatus::hoertZu);
}

void HoertZuPille::setStatus(PillenStatus status)
{
    m_status = status;
    const bool hoert = status == PillenStatus::hoertZu;
    setAccessibleName(hoert ? QStringLiteral("Velodikt hört zu") : QStringLiteral("Velodikt schreibt"));
    setAccessibleDescription(hoert ? QStringLiteral("Klicken beendet die Aufnahme") : QString());
    setCursor(hoert ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hoert)
        m_spinnerTakt->stop();
    else
        m_spinnerTakt->start();
    pegelUebernehmen();
    updateGeometry();
    update();
}

void HoertZuPille::pegelUebernehmen()
{
    const qreal ziel = m_status == PillenStatus::hoertZu ? qreal(m_pegelAnzeige.pegel()) : 0.0;
    m_animation->stop();
    m_animation->setStartValue(m_pegel);
    m_animation->setEndValue(ziel);
    m_animation->start();
}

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

    p.translate(k.center());
    p.scale(1 + 0.05 * level, 1 + 0.05 * level);
    p.translate(-k.center());

    const QPainterPath form = kapselPfad(k);
    schatten(p, form, OverlayFarben::lila, 0.35 * level + 0.25, 10 * level + 6, {0, 2});
    p.fillPath(form, OverlayFarben::lila);

    p.setPen(Qt::white);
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
    if (!kapsel().contains(e->position())) {
        e->ignore();
        return;
    }
    klicken();
}

void HoertZuPille::klicken()
{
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
    const QPainterPath form = kapselPfad(QRectF(rect()).adjusted(6, 2, -6, -4));
    schatten(p, form, Qt::black, 0.2, 8, {0, 3});
    p.fillPath(form, hintergrund(palette()));
    p.setPen(QPen(umriss, 1));
    p.drawPath(form);
}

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
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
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
    m_text->setMaximumHeight(3 * m_text->fontMetrics().lineSpacing());
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_animation, &QVariantAnimation::valueChanged, m_balken,
        [this](const QVariant& wert) { m_balken->setPegel(wert.toReal()); });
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
    return QRegion(pfad.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QRegion OverlayInhalt::form() const
{
    return umriss(true, true, true);
}

QRegion OverlayInhalt::klickFlaeche() const
{
    const OverlayZustand& z = m_overlay.zustand();
    const bool hoertZu = z.pille() == PillenStatus::hoertZu;
    return umriss(z.hinweis() && z.hinweis()->aktion, hoertZu, hoertZu);
}

// ---- OverlayFenster
