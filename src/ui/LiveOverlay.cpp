/*
 * Merges the engine's flags, the live text switch and timed hints into one state, and keeps a
 * floating window visible while at least one of them has something to show. Changes lead to
 * aktualisieren(), which hides the window or creates it on first need, sets whether it takes
 * clicks and queues groesseAnpassen() to measure and place it.
 */
#include "LiveOverlay.h"

#include "Bildschirme.h"
#include "EngineAnzeige.h"
#include "PegelAnzeige.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

void OverlayZustand::setLiveText(bool wert)
{
    if (std::exchange(m_liveText, wert) != wert)
        Q_EMIT geaendert();
}

void OverlayZustand::setPille(std::optional<PillenStatus> wert)
{
    if (std::exchange(m_pille, wert) != wert)
        Q_EMIT geaendert();
}

void OverlayZustand::setHinweis(std::optional<OverlayHinweis> wert)
{
    if (std::exchange(m_hinweis, wert) != wert)
        Q_EMIT geaendert();
}

LiveOverlay::LiveOverlay(DictationEngine& engine, EngineAnzeige& anzeige, PegelAnzeige& pegel,
    const AppSettings& settings, SchwebefensterFabrik schwebefensterFabrik, Bildschirm bildschirm, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_pegel(pegel)
    , m_settings(settings)
    , m_schwebefensterFabrik(std::move(schwebefensterFabrik))
    , m_bildschirm(std::move(bildschirm))
{
    m_hinweisAblauf.setSingleShot(true);
    // The hint and its action expire together, so no action outlives the button it belonged to.
    connect(&m_hinweisAblauf, &QTimer::timeout, this, [this] {
        m_zustand.setHinweis(std::nullopt);
        m_hinweisAktion = {};
        aktualisieren();
    });

    // Recording and processing change one after the other; the pill follows the latest pair.
    connect(&engine, &DictationEngine::isRecordingChanged, this, &LiveOverlay::engineBeobachten);
    connect(&engine, &DictationEngine::isProcessingChanged, this, &LiveOverlay::engineBeobachten);
    // The engine may already be busy when the overlay is created, and no signal would tell of
    // that.
    pilleSetzen(engine.isRecording(), engine.isProcessing());

    connect(&anzeige, &EngineAnzeige::liveTextChanged, this, [this, &anzeige] {
        m_zustand.setLiveText(anzeige.liveText());
        aktualisieren();
    });
}

LiveOverlay::~LiveOverlay() = default;

std::optional<QRect> LiveOverlay::primaererBildschirm()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

std::optional<QRect> LiveOverlay::bildschirmBei(std::optional<QPoint> punkt)
{
    const QScreen* screen = punkt ? Bildschirme::bei(*punkt) : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        return primaererBildschirm();
    return screen->availableGeometry();
}

void LiveOverlay::engineBeobachten()
{
    // The first change queues one call and further ones are dropped until it has run. When
    // recording ends and processing starts in the same pass, the pill goes straight from listening
    // to writing without vanishing in between.
    if (std::exchange(m_flagsUnterwegs, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the flags are read, so a change set off by pilleSetzen() queues a new
            // call.
            m_flagsUnterwegs = false;
            pilleSetzen(m_engine.isRecording(), m_engine.isProcessing());
        },
        Qt::QueuedConnection);
}

void LiveOverlay::pilleSetzen(bool aufnahme, bool verarbeitung)
{
    const bool anzeigen = m_settings.hoertZuAnzeige();
    std::optional<PillenStatus> gewuenscht;
    // Recording wins when both flags are set; with the setting off there is no pill at all.
    if (anzeigen && aufnahme)
        gewuenscht = PillenStatus::hoertZu;
    else if (anzeigen && verarbeitung)
        gewuenscht = PillenStatus::schreibt;
    if (gewuenscht == m_zustand.pille())
        return;
    // Reset before the pill appears, so it does not start with the level of the previous
    // recording.
    if (gewuenscht == PillenStatus::hoertZu)
        m_pegel.setPegel(0);
    m_zustand.setPille(gewuenscht);
    aktualisieren();
}

bool LiveOverlay::sichtbar() const
{
    return m_zustand.liveText() || m_zustand.pille() || m_zustand.hinweis();
}

void LiveOverlay::aktualisieren()
{
    if (!sichtbar()) {
        if (m_schwebefenster)
            m_schwebefenster->verbergen();
        return;
    }
    if (!m_schwebefenster)
        m_schwebefenster = m_schwebefensterFabrik(*this);
    const auto& hinweis = m_zustand.hinweis();
    // Only the listening pill and a hint with an action can be clicked; in other states the window
    // lets the mouse through.
    m_schwebefenster->mausAnnehmen(m_zustand.pille() == PillenStatus::hoertZu || (hinweis && hinweis->aktion));
    QMetaObject::invokeMethod(this, &LiveOverlay::groesseAnpassen, Qt::QueuedConnection);
}

int LiveOverlay::hoehe(const OverlayZustand& zustand)
{
    int h = 0;
    // The live card replaces the pill, while a hint adds to either: pill and hint give 50 + 44 =
    // 94, card and hint 96 + 44 = 140.
    if (zustand.liveText())
        h += 96;
    else if (zustand.pille())
        h += 50;
    if (zustand.hinweis())
        h += 44;
    return h;
}

void LiveOverlay::groesseAnpassen()
{
    // The call was queued, and the state may have emptied since; going on would bring back a
    // hidden window.
    if (!sichtbar() || !m_schwebefenster)
        return;
    const std::optional<QRect> flaeche = m_bildschirm();
    if (!flaeche)
        return;
    const int natuerlich = m_schwebefenster->natuerlicheBreite();
    // A natural width of 700 is cut to 640, and 0 falls back to 460. On an area of 1920 × 1080 at
    // the origin, a pill 460 wide lands at x 730 and y 1080 - 28 - 50 = 1002.
    const int breite = natuerlich > 0 ? std::min(natuerlich, 640) : 460;
    const int h = hoehe(m_zustand);
    const int x = flaeche->x() + (flaeche->width() - breite) / 2;
    const int y = flaeche->y() + flaeche->height() - 28 - h;
    m_schwebefenster->zeigen(QRect(x, y, breite, h));
}

void LiveOverlay::hinweis(
    const OverlayHinweis& hinweis, std::chrono::milliseconds dauer, std::function<void()> beiAktion)
{
    m_zustand.setHinweis(hinweis);
    m_hinweisAktion = std::move(beiAktion);
    aktualisieren();
    // Starting the timer again drops the previous hint's remaining time; a negative duration
    // counts as 0.
    m_hinweisAblauf.start(std::max(dauer, std::chrono::milliseconds(0)));
}

void LiveOverlay::hinweisKnopf()
{
    // The action is taken out first and called last, because it may show a hint of its own, which
    // the clearing below would otherwise remove.
    auto aktion = std::exchange(m_hinweisAktion, {});
    m_hinweisAblauf.stop();
    m_zustand.setHinweis(std::nullopt);
    aktualisieren();
    if (aktion)
        aktion();
}

void LiveOverlay::pilleGeklickt()
{
    // While the pill shows writing, a click does nothing.
    if (m_zustand.pille() == PillenStatus::hoertZu && m_beimKlick)
        m_beimKlick();
}
