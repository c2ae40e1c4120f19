#pragma once

#include "OverlayInhalt.h"

#include <QWidget>
#include <functional>

// The floating window on X11: frameless, above other windows, never focused, and
// transparent for clicks unless the overlay accepts them.
class OverlayFenster final : public QWidget, public Schwebefenster {
    Q_OBJECT
public:
    // Limits the clicks a window takes to a region (window coordinates); outside it they
    // reach the window below.
    using EingabeFlaeche = std::function<void(quintptr fenster, const QRegion& flaeche)>;

    // Without a compositor, translucent pixels would show black: the window is then cut
    // to the shapes it draws. With `eingabeFlaeche`, only the parts that act on a click
    // take it, whether translucent or cut; without it, the whole window does.
    explicit OverlayFenster(LiveOverlay& overlay, bool durchsichtig = true, EingabeFlaeche eingabeFlaeche = {});

    void verbergen() override;
    void mausAnnehmen(bool annehmen) override;
    int natuerlicheBreite() override;
    void zeigen(const QRect& rahmen) override;

    bool nimmtMausAn() const { return m_mausAnnehmen; }
    OverlayInhalt* inhalt() const { return m_inhalt; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void eingabeFlaecheSetzen();

    OverlayInhalt* m_inhalt;
    bool m_durchsichtig;
    EingabeFlaeche m_eingabeFlaeche;
    bool m_flaecheGeplant = false;
    bool m_mausAnnehmen = false;
};
