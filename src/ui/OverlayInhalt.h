#pragma once

// The overlay's content as widgets: the listening pill, the hint, the live card. The
// window that shows them on X11 is OverlayFenster, the layer on Wayland EbenenOverlay.

#include "LiveOverlay.h"
#include "OverlayPillen.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

// The wide card of live mode: level or waveform symbol beside the running transcript.
class LiveOverlayView final : public QWidget {
    Q_OBJECT
public:
    LiveOverlayView(
        DictationEngine& engine, PegelAnzeige& pegel, std::function<void()> klick, QWidget* parent = nullptr);

    void setPille(std::optional<PillenStatus> pille);
    QString angezeigterText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void aktualisieren();

    DictationEngine& m_engine;
    std::function<void()> m_klick;
    std::optional<PillenStatus> m_pille;
    QWidget* m_pegelKapsel;
    PegelBalken* m_balken;
    QLabel* m_symbol;
    QLabel* m_text;
    QVariantAnimation* m_animation;
};

// The content: hint above pill or live card, bottom-centred, 10 points of side padding.
class OverlayInhalt final : public QWidget {
    Q_OBJECT
public:
    explicit OverlayInhalt(LiveOverlay& overlay, QWidget* parent = nullptr);

    // The outline of what is drawn, in this widget's coordinates.
    QRegion form() const;
    // The part of it that takes clicks: the listening pill or card, a hint with a button.
    QRegion klickFlaeche() const;

    HinweisPille* hinweisPille() const { return m_hinweis; }
    HoertZuPille* hoertZuPille() const { return m_pille; }
    LiveOverlayView* liveView() const { return m_live; }

private:
    void zeichnen();
    QRegion umriss(bool hinweis, bool pille, bool live) const;

    LiveOverlay& m_overlay;
    HinweisPille* m_hinweis;
    HoertZuPille* m_pille;
    LiveOverlayView* m_live;
};
