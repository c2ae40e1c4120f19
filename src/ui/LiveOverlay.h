#pragma once

#include "core/HinweisAnzeige.h"

#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class DictationEngine;
class EngineAnzeige;
class PegelAnzeige;

enum class PillenStatus { hoertZu, schreibt };

// What the overlay shows; observers redraw on `geaendert`.
class OverlayZustand : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool liveText() const { return m_liveText; }
    std::optional<PillenStatus> pille() const { return m_pille; }
    const std::optional<OverlayHinweis>& hinweis() const { return m_hinweis; }

    void setLiveText(bool wert);
    void setPille(std::optional<PillenStatus> wert);
    void setHinweis(std::optional<OverlayHinweis> wert);

Q_SIGNALS:
    void geaendert();

private:
    bool m_liveText = false;
    std::optional<PillenStatus> m_pille;
    std::optional<OverlayHinweis> m_hinweis;
};

// The floating window the overlay draws into.
class Schwebefenster {
public:
    virtual ~Schwebefenster() = default;

    virtual void verbergen() = 0;
    // Clicks reach the window only while it accepts them; otherwise they fall through.
    virtual void mausAnnehmen(bool annehmen) = 0;
    // The content's natural width after layout; 0 when it has none.
    virtual int natuerlicheBreite() = 0;
    // Place, redraw and bring to the front without taking the focus.
    virtual void zeigen(const QRect& rahmen) = 0;
};

// The floating indicator at the bottom of the screen: a hint pill above the listening or
// writing pill, or the live card. It follows the engine on its own.
class LiveOverlay final : public QObject, public HinweisAnzeige {
    Q_OBJECT
public:
    using SchwebefensterFabrik = std::function<std::unique_ptr<Schwebefenster>(LiveOverlay&)>;
    // The available area of the screen to show on; none without a screen.
    using Bildschirm = std::function<std::optional<QRect>()>;

    LiveOverlay(DictationEngine& engine, EngineAnzeige& anzeige, PegelAnzeige& pegel, const AppSettings& settings,
        SchwebefensterFabrik schwebefensterFabrik, Bildschirm bildschirm = primaererBildschirm,
        QObject* parent = nullptr);
    ~LiveOverlay() override;

    static std::optional<QRect> primaererBildschirm();
    // The available area of the screen showing `punkt` (in the window system's pixels, say the
    // focused window's centre); without one, of the screen under the pointer; else the
    // primary screen's.
    static std::optional<QRect> bildschirmBei(std::optional<QPoint> punkt);

    void hinweis(
        const OverlayHinweis& hinweis, std::chrono::milliseconds dauer, std::function<void()> beiAktion = {}) override;
    void hinweisKnopf();
    void pilleGeklickt();
    void setBeimKlick(std::function<void()> aktion) { m_beimKlick = std::move(aktion); }

    OverlayZustand& zustand() { return m_zustand; }
    DictationEngine& engine() { return m_engine; }
    PegelAnzeige& pegel() { return m_pegel; }
    bool sichtbar() const;
    void aktualisieren();

    // The pill for the engine's flags (the engine's changes arrive here on their own).
    void pilleSetzen(bool aufnahme, bool verarbeitung);

    // Height of the content for a state: 44 per hint, 50 for a pill, 96 for the live card.
    static int hoehe(const OverlayZustand& zustand);

private:
    void engineBeobachten();
    void groesseAnpassen();

    DictationEngine& m_engine;
    PegelAnzeige& m_pegel;
    const AppSettings& m_settings;
    SchwebefensterFabrik m_schwebefensterFabrik;
    Bildschirm m_bildschirm;
    std::unique_ptr<Schwebefenster> m_schwebefenster;
    OverlayZustand m_zustand;
    QTimer m_hinweisAblauf;
    std::function<void()> m_hinweisAktion;
    std::function<void()> m_beimKlick;
    bool m_flagsUnterwegs = false;
};
