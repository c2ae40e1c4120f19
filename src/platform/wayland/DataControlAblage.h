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
class DataControlAblage : public QObject {
    Q_OBJECT
public:
    explicit DataControlAblage(WaylandVerbindung& verbindung, QObject* parent = nullptr);
    ~DataControlAblage() override;

    // False where the compositor does not offer data control (GNOME).
    bool verfuegbar() const { return m_geraet != nullptr; }
    // Whether the contents are ours (set by setzen and not replaced since).
    bool eigene() const { return m_quelle != nullptr; }
    // Every change of the contents, ours and other programs'.
    qint64 aenderungen() const { return m_aenderungen; }

    // All types of the contents. An owner that does not answer costs at most `frist`;
    // then nothing. Empty contents when the clipboard is empty.
    QCoro::Task<std::optional<ZwischenablageInhalt>> lesen(std::chrono::milliseconds frist);
    // Our data, one item with its types.
    void setzen(const ZwischenablageItem& item);
    void leeren();

Q_SIGNALS:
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
    static void beendet(void* daten, zwlr_data_control_device_v1*);
    static void typ(void* daten, zwlr_data_control_offer_v1* angebot, const char* mime);
    static void senden(void* daten, zwlr_data_control_source_v1* quelle, const char* mime, int32_t fd);
    static void abgebrochen(void* daten, zwlr_data_control_source_v1* quelle);
    void quelleVerwerfen();

    WaylandVerbindung& m_verbindung;
    zwlr_data_control_device_v1* m_geraet = nullptr;
    // Offers announced whose selection event has not come yet, and the current one.
    std::unique_ptr<Angebot> m_neu;
    std::unique_ptr<Angebot> m_aktuell;
    zwlr_data_control_source_v1* m_quelle = nullptr;
    ZwischenablageItem m_eigenes;
    qint64 m_aenderungen = 0;
};
