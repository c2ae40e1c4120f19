#pragma once

#include "platform/Desktop.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

class WaylandVerbindung;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

// The clipboard of a Wayland seat through the data control protocol: read and set
// without a window or a keyboard focus of our own. The types of the current contents are
// known from the compositor's events; their data come through pipes, read on one thread
// per transfer and written on the GUI thread without blocking, each with one deadline and
// read up to 64 MiB, so a hung or hostile application costs at most that long.
// The primary selection (what is selected, pasted with the middle button or xterm's
// Shift+Insert) works the same way, where the compositor's data control reaches it.
class DataControlAblage : public QObject {
    Q_OBJECT
public:
    enum class Art { zwischenablage, primaereAuswahl };

    explicit DataControlAblage(WaylandVerbindung& verbindung, Art art = Art::zwischenablage, QObject* parent = nullptr);
    ~DataControlAblage() override;

    // False where the compositor does not offer data control (GNOME), or for the primary
    // selection not in its version.
    bool verfuegbar() const { return m_geraet != nullptr; }
    // Whether the contents are ours (set by setzen and not replaced since).
    bool eigene() const { return m_quelle != nullptr; }

    // All types of the contents. An owner that does not answer costs at most `frist`;
    // then nothing. Empty contents when the clipboard is empty.
    QCoro::Task<std::optional<ZwischenablageInhalt>> lesen(std::chrono::milliseconds frist);
    // Our data, one item with its types.
    void setzen(const ZwischenablageItem& item);
    void leeren();

Q_SIGNALS:
    // Every change of the contents, ours and other programs'.
    void geaendert();
    // Another program asked for the data we set (pasted it).
    void abgeholt();
    // Another program took the clipboard: ours can no longer be fetched.
    void uebernommen();

private:
    struct Angebot;
    class Einspeisung;
    static void neuesAngebot(void* daten, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* angebot);
    static void auswahl(void* daten, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* angebot);
    static void primaer(void* daten, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* angebot);
    // The offer is now the contents of this kind, or of the other one.
    void neuerInhalt(zwlr_data_control_offer_v1* angebot, Art art);
    void auswaehlen(zwlr_data_control_source_v1* quelle);
    static void beendet(void* daten, zwlr_data_control_device_v1*);
    static void typ(void* daten, zwlr_data_control_offer_v1* angebot, const char* mime);
    static void senden(void* daten, zwlr_data_control_source_v1* quelle, const char* mime, int32_t fd);
    static void abgebrochen(void* daten, zwlr_data_control_source_v1* quelle);
    void quelleVerwerfen();

    WaylandVerbindung& m_verbindung;
    Art m_art;
    zwlr_data_control_device_v1* m_geraet = nullptr;
    // Offers announced whose selection event has not come yet, and the current one.
    std::unique_ptr<Angebot> m_neu;
    std::unique_ptr<Angebot> m_aktuell;
    zwlr_data_control_source_v1* m_quelle = nullptr;
    ZwischenablageItem m_eigenes;
};
