#pragma once

#include "LiveOverlay.h"

#include <QImage>
#include <QTimer>
#include <memory>

class Ebene;
class OverlayInhalt;
class QWidget;

// The overlay on a layer above the windows (a Wayland desktop with a layer shell): the same content as on X11, laid
// out and painted off screen, shown as a layer above all windows that never takes the
// keyboard focus. Clicks reach the content where it takes them.
class EbenenOverlay final : public Schwebefenster {
public:
    EbenenOverlay(LiveOverlay& overlay, Ebene& flaeche);
    ~EbenenOverlay() override;

    void verbergen() override;
    void mausAnnehmen(bool annehmen) override;
    int natuerlicheBreite() override;
    void zeigen(const QRect& rahmen) override;

    OverlayInhalt* inhalt() const { return m_inhalt; }
    // The picture as last handed to the compositor.
    const QImage& bild() const { return m_bild; }

private:
    void malen();
    void klicken(QPoint stelle);

    Ebene& m_flaeche;
    std::unique_ptr<QWidget> m_traeger;
    OverlayInhalt* m_inhalt;
    QTimer m_takt;
    QImage m_bild;
    int m_abstand = 0;
    bool m_mausAnnehmen = false;
};
