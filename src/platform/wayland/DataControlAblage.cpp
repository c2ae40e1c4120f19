#include "DataControlAblage.h"

#include "WaylandVerbindung.h"
#include "platform/Log.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long a program that pastes may take to take our data.
constexpr std::chrono::milliseconds schreibFrist(5000);

// More than anyone copies; a broken or hostile owner must not fill the memory.
constexpr qsizetype hoechstens = 64 * 1024 * 1024;
// More types than any program offers: each one is a pipe and a read.
constexpr qsizetype hoechstensTypen = 64;

// The types we read: the secret mark always, then as many as we take, in the owner's order.
QStringList zuLesendeTypen(const QStringList& typen)
{
    QStringList auswahl;
    if (typen.contains(geheimTyp))
        auswahl << geheimTyp;
    for (const QString& typ : typen)
        if (auswahl.size() < hoechstensTypen && !auswahl.contains(typ))
            auswahl << typ;
    return auswahl;
}

// Reads each pipe to its end; one deadline and one limit for all. Nothing when one did not
// end in time or they hold more than anyone copies.
std::optional<ZwischenablageItem> auslesen(QList<std::pair<QString, int>> rohre, std::chrono::milliseconds frist)
{
    QElapsedTimer uhr;
    uhr.start();
    ZwischenablageItem item;
    qsizetype gesamt = 0;
    bool vollstaendig = true;
    for (const auto& [mime, fd] : rohre) {
        if (!vollstaendig) {
            ::close(fd);
            continue;
        }
        QByteArray daten;
        char puffer[65536];
        while (vollstaendig) {
            const qint64 rest = frist.count() - uhr.elapsed();
            pollfd p {fd, POLLIN, 0};
            const int bereit = rest > 0 ? ::poll(&p, 1, int(rest)) : 0;
            if (bereit < 0 && errno == EINTR)
                continue;
            if (bereit <= 0) {
                vollstaendig = false;
                break;
            }
            const ssize_t n = ::read(fd, puffer, sizeof puffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            gesamt += n;
            if (gesamt > hoechstens) {
                vollstaendig = false;
                break;
            }
            daten.append(puffer, n);
        }
        ::close(fd);
        if (vollstaendig)
            item.insert(mime, daten);
    }
    if (!vollstaendig)
        return std::nullopt;
    return item;
}

} // namespace

// Our data for one program that pastes, written as fast as it reads, on the GUI thread and
// never blocking it: no thread waits for a reader that stops, and quitting waits for none.
// Given up after the deadline.
class DataControlAblage::Einspeisung final : public QObject {
public:
    Einspeisung(int fd, QByteArray daten, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_daten(std::move(daten))
        , m_bereit(fd, QSocketNotifier::Write)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        connect(&m_bereit, &QSocketNotifier::activated, this, &Einspeisung::weiter);
        m_frist.setSingleShot(true);
        connect(&m_frist, &QTimer::timeout, this, &Einspeisung::ende);
        m_frist.start(schreibFrist);
    }
    ~Einspeisung() override { ::close(m_fd); }
    Einspeisung(const Einspeisung&) = delete;
    Einspeisung& operator=(const Einspeisung&) = delete;

private:
    void weiter()
    {
        while (m_geschrieben < m_daten.size()) {
            const ssize_t n
                = ::write(m_fd, m_daten.constData() + m_geschrieben, size_t(m_daten.size() - m_geschrieben));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return; // the reader is behind: on when it has taken some
            if (n <= 0)
                break;
            m_geschrieben += n;
        }
        ende();
    }
    void ende()
    {
        m_bereit.setEnabled(false);
        m_frist.stop();
        deleteLater();
    }

    int m_fd;
    QByteArray m_daten;
    qsizetype m_geschrieben = 0;
    QSocketNotifier m_bereit;
    QTimer m_frist;
};

// An offer of another program's contents and the types it announced.
struct DataControlAblage::Angebot {
    explicit Angebot(zwlr_data_control_offer_v1* a)
        : angebot(a)
    { }
    ~Angebot() { zwlr_data_control_offer_v1_destroy(angebot); }
    Angebot(const Angebot&) = delete;
    Angebot& operator=(const Angebot&) = delete;

    zwlr_data_control_offer_v1* angebot;
    QStringList typen;
};

DataControlAblage::DataControlAblage(WaylandVerbindung& verbindung, Art art, QObject* parent)
    : QObject(parent)
    , m_verbindung(verbindung)
    , m_art(art)
{
    if (!verbindung.datenKontrolle() || !verbindung.sitz())
        return;
    if (art == Art::primaereAuswahl && !verbindung.primaereAuswahl())
        return;
    // A program that stops reading what it pasted must not end this one.
    std::signal(SIGPIPE, SIG_IGN);
    static const zwlr_data_control_device_v1_listener hoerer
        = {.data_offer = neuesAngebot, .selection = auswahl, .finished = beendet, .primary_selection = primaer};
    m_geraet = zwlr_data_control_manager_v1_get_data_device(verbindung.datenKontrolle(), verbindung.sitz());
    zwlr_data_control_device_v1_add_listener(m_geraet, &hoerer, this);
    verbindung.senden();
}

DataControlAblage::~DataControlAblage()
{
    m_neu.reset();
    m_aktuell.reset();
    quelleVerwerfen();
    if (m_geraet)
        zwlr_data_control_device_v1_destroy(m_geraet);
    m_verbindung.senden();
}

void DataControlAblage::neuesAngebot(void* daten, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* angebot)
{
    auto* selbst = static_cast<DataControlAblage*>(daten);
    static const zwlr_data_control_offer_v1_listener hoerer = {.offer = typ};
    selbst->m_neu = std::make_unique<Angebot>(angebot);
    zwlr_data_control_offer_v1_add_listener(angebot, &hoerer, selbst->m_neu.get());
}

void DataControlAblage::typ(void* daten, zwlr_data_control_offer_v1*, const char* mime)
{
    static_cast<Angebot*>(daten)->typen << QString::fromUtf8(mime);
}

void DataControlAblage::auswahl(void* daten, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* angebot)
{
    static_cast<DataControlAblage*>(daten)->neuerInhalt(angebot, Art::zwischenablage);
}

void DataControlAblage::primaer(void* daten, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* angebot)
{
    static_cast<DataControlAblage*>(daten)->neuerInhalt(angebot, Art::primaereAuswahl);
}

void DataControlAblage::neuerInhalt(zwlr_data_control_offer_v1* angebot, Art art)
{
    // The device reports both kinds: an offer of the other one is not ours to keep.
    if (art != m_art) {
        if (angebot && m_neu && m_neu->angebot == angebot)
            m_neu.reset();
        return;
    }
    // The offer announced last is this one (or the clipboard is empty now).
    if (angebot && m_neu && m_neu->angebot == angebot)
        m_aktuell = std::move(m_neu);
    else
        m_aktuell.reset();
    m_neu.reset();
    Q_EMIT geaendert();
}

void DataControlAblage::beendet(void* daten, zwlr_data_control_device_v1*)
{
    auto* selbst = static_cast<DataControlAblage*>(daten);
    qCWarning(lcApp) << "Zwischenablage des Wayland-Sitzes nicht mehr erreichbar";
    selbst->m_aktuell.reset();
    selbst->m_neu.reset();
    zwlr_data_control_device_v1_destroy(selbst->m_geraet);
    selbst->m_geraet = nullptr;
}

void DataControlAblage::senden(void* daten, zwlr_data_control_source_v1*, const char* mime, int32_t fd)
{
    auto* selbst = static_cast<DataControlAblage*>(daten);
    new Einspeisung(fd, selbst->m_eigenes.value(QString::fromUtf8(mime)), selbst);
    Q_EMIT selbst->abgeholt();
}

void DataControlAblage::abgebrochen(void* daten, zwlr_data_control_source_v1*)
{
    auto* selbst = static_cast<DataControlAblage*>(daten);
    selbst->quelleVerwerfen();
    Q_EMIT selbst->uebernommen();
}

void DataControlAblage::quelleVerwerfen()
{
    if (!m_quelle)
        return;
    zwlr_data_control_source_v1_destroy(m_quelle);
    m_quelle = nullptr;
    m_eigenes.clear();
}

void DataControlAblage::setzen(const ZwischenablageItem& item)
{
    if (!m_geraet)
        return;
    quelleVerwerfen();
    static const zwlr_data_control_source_v1_listener hoerer = {.send = senden, .cancelled = abgebrochen};
    m_quelle = zwlr_data_control_manager_v1_create_data_source(m_verbindung.datenKontrolle());
    zwlr_data_control_source_v1_add_listener(m_quelle, &hoerer, this);
    for (auto it = item.begin(); it != item.end(); ++it)
        zwlr_data_control_source_v1_offer(m_quelle, it.key().toUtf8().constData());
    m_eigenes = item;
    auswaehlen(m_quelle);
}

void DataControlAblage::leeren()
{
    if (!m_geraet)
        return;
    quelleVerwerfen();
    auswaehlen(nullptr);
}

void DataControlAblage::auswaehlen(zwlr_data_control_source_v1* quelle)
{
    if (m_art == Art::primaereAuswahl)
        zwlr_data_control_device_v1_set_primary_selection(m_geraet, quelle);
    else
        zwlr_data_control_device_v1_set_selection(m_geraet, quelle);
    m_verbindung.senden();
}

QCoro::Task<std::optional<ZwischenablageInhalt>> DataControlAblage::lesen(std::chrono::milliseconds frist)
{
    if (m_quelle)
        co_return ZwischenablageInhalt {m_eigenes};
    if (!m_aktuell)
        co_return m_geraet ? std::optional(ZwischenablageInhalt {}) : std::nullopt;
    QList<std::pair<QString, int>> rohre;
    for (const QString& mime : zuLesendeTypen(m_aktuell->typen)) {
        int ende[2];
        if (::pipe2(ende, O_CLOEXEC) != 0)
            continue;
        // Ours to read without ever blocking; the writer's end stays as the writer wants it.
        ::fcntl(ende[0], F_SETFL, ::fcntl(ende[0], F_GETFL) | O_NONBLOCK);
        zwlr_data_control_offer_v1_receive(m_aktuell->angebot, mime.toUtf8().constData(), ende[1]);
        ::close(ende[1]);
        rohre.append({mime, ende[0]});
    }
    m_verbindung.senden();
    // A future awaited as a temporary dies too early with g++ 12: keep it in a local.
    QFuture<std::optional<ZwischenablageItem>> gelesen = QtConcurrent::run(auslesen, rohre, frist);
    co_await gelesen;
    const std::optional<ZwischenablageItem> item = gelesen.result();
    if (!item)
        co_return std::nullopt;
    co_return item->isEmpty() ? ZwischenablageInhalt {} : ZwischenablageInhalt {*item};
}
