#pragma once

#include "LiveOverlay.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <algorithm>
#include <functional>

class PegelAnzeige;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace OverlayFarben {
// The purple of the listening pill and the live card's level capsule.
inline const QColor lila = QColor::fromRgbF(0.49f, 0.23f, 0.93f, 1.0f);
} // namespace OverlayFarben

// A row of bars whose heights follow the level: 16 × level × factor + 4 points.
class PegelBalken final : public QWidget {
    Q_OBJECT
public:
    explicit PegelBalken(QList<qreal> faktoren, QColor farbe, QWidget* parent = nullptr);

    void setPegel(qreal pegel);
    qreal pegel() const { return m_pegel; }
    static int breite(int balken) { return balken * 3 + std::max(0, balken - 1) * 3; }
    static qreal balkenHoehe(qreal pegel, qreal faktor) { return 16 * pegel * faktor + 4; }
    QSize sizeHint() const override;

    static inline const QList<qreal> standardFaktoren {0.55, 0.85, 1.0, 0.8, 0.5};

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<qreal> m_faktoren;
    QColor m_farbe;
    qreal m_pegel = 0;
};

// The purple capsule while listening ("Hört zu", clickable) or writing ("Schreibt…").
class HoertZuPille final : public QWidget {
    Q_OBJECT
public:
    HoertZuPille(PegelAnzeige& pegel, std::function<void()> klick, QWidget* parent = nullptr);

    void setStatus(PillenStatus status);
    PillenStatus status() const { return m_status; }
    // What a click on the capsule does (also the press action for assistive technologies).
    void klicken();
    QSize sizeHint() const override;
    // The capsule inside the widget (the rest is room for the shadow and the swell).
    QRectF kapsel() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void pegelUebernehmen();

    PegelAnzeige& m_pegelAnzeige;
    std::function<void()> m_klick;
    PillenStatus m_status = PillenStatus::hoertZu;
    qreal m_pegel = 0; // as drawn, animated
    QVariantAnimation* m_animation;
    int m_spinner = 0;
    QTimer* m_spinnerTakt;
};

// A short message with its symbol and an optional button.
class HinweisPille final : public QWidget {
    Q_OBJECT
public:
    HinweisPille(std::function<void()> knopf, QWidget* parent = nullptr);

    void setHinweis(const OverlayHinweis& hinweis);
    QPushButton* knopf() const { return m_knopf; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_symbol;
    QLabel* m_text;
    QPushButton* m_knopf;
};
