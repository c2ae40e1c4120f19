#pragma once

#include <QImage>
#include <QObject>
#include <QRegion>
#include <QSize>
#include <functional>
#include <memory>

class WaylandVerbindung;
struct wl_buffer;
struct wl_pointer;
struct wl_surface;
struct zwlr_layer_surface_v1;

// A picture above all windows, anchored to the bottom edge of the output in front (layer
// shell, overlay layer): never given the keyboard focus, and taking pointer clicks only
// within the region given. Painted by the caller into images of its size.
class EbenenFlaeche : public QObject {
    Q_OBJECT
public:
    explicit EbenenFlaeche(WaylandVerbindung& verbindung, QObject* parent = nullptr);
    ~EbenenFlaeche() override;

    // False where the compositor has no layer shell (GNOME).
    bool verfuegbar() const;

    // Shows `bild` centred at the bottom, `abstand` pixels above the edge (the compositor
    // keeps it clear of panels). A new size takes effect with the compositor's next answer.
    void zeigen(const QImage& bild, int abstand);
    void verbergen();
    bool sichtbar() const { return m_flaeche != nullptr; }
    // The part that takes clicks, in the image's coordinates; empty: none.
    void setEingabe(const QRegion& flaeche);
    // Whether the compositor has put it on screen with its current size.
    bool angezeigt() const { return m_konfiguriert; }

Q_SIGNALS:
    // A left click at that point of the image.
    void geklickt(QPoint stelle);
    void angezeigtGeworden();

private:
    struct Puffer;
    void anlegen(QSize groesse);
    void abbauen();
    void malen();
    void eingabeSetzen();
    Puffer* freierPuffer();

    static void konfigurieren(void* daten, zwlr_layer_surface_v1* flaeche, uint32_t serial, uint32_t w, uint32_t h);
    static void geschlossen(void* daten, zwlr_layer_surface_v1* flaeche);

    WaylandVerbindung& m_verbindung;
    wl_surface* m_oberflaeche = nullptr;
    zwlr_layer_surface_v1* m_flaeche = nullptr;
    wl_pointer* m_zeiger = nullptr;
    std::vector<std::unique_ptr<Puffer>> m_puffer;
    QImage m_bild;
    QSize m_groesse;
    int m_abstand = 0;
    QRegion m_eingabe;
    bool m_konfiguriert = false;
    QPointF m_zeigerStelle;
    bool m_zeigerDrin = false;
};
