/*
 * Declares an Ebene drawn on a layer-shell surface. Two states are kept apart: sichtbar() follows
 * the layer surface pointer, angezeigt() the configured flag, so a surface can exist without
 * counting as shown yet.
 */
#pragma once

#include "platform/Ebene.h"

#include <QSize>
#include <functional>
#include <memory>

class WaylandVerbindung;
struct wl_buffer;
struct wl_pointer;
struct wl_surface;
struct zwlr_layer_surface_v1;

// The overlay layer of the layer shell, on the output in front.
class EbenenFlaeche final : public Ebene {
    Q_OBJECT
public:
    explicit EbenenFlaeche(WaylandVerbindung& verbindung, QObject* parent = nullptr);
    ~EbenenFlaeche() override;

    bool verfuegbar() const override;
    void zeigen(const QImage& bild, int abstand) override;
    void verbergen() override;
    bool sichtbar() const override { return m_flaeche != nullptr; }
    void setEingabe(const QRegion& flaeche) override;
    bool angezeigt() const override { return m_konfiguriert; }

private:
    struct Puffer;
    void anlegen(QSize groesse);
    void abbauen();
    void malen();
    void eingabeSetzen();
    Puffer* freierPuffer();

    // Static, because Wayland listeners are plain C function pointers; `daten` is the user pointer
    // given when the listener was added.
    static void konfigurieren(void* daten, zwlr_layer_surface_v1* flaeche, uint32_t serial, uint32_t w, uint32_t h);
    static void geschlossen(void* daten, zwlr_layer_surface_v1* flaeche);

    WaylandVerbindung& m_verbindung;
    wl_surface* m_oberflaeche = nullptr;
    zwlr_layer_surface_v1* m_flaeche = nullptr;
    wl_pointer* m_zeiger = nullptr;
    // Puffer is incomplete in this header, so whatever destroys elements must be compiled where
    // its definition is visible; hence the destructor is just declared above.
    std::vector<std::unique_ptr<Puffer>> m_puffer;
    QImage m_bild;
    QSize m_groesse;
    int m_abstand = 0;
    QRegion m_eingabe;
    bool m_konfiguriert = false;
    QPointF m_zeigerStelle;
    bool m_zeigerDrin = false;
};
