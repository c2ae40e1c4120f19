#include "DataControlAblage.h"

#include "WaylandVerbindung.h"
#include "platform/Log.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long a program that pastes may take to take our data.
constexpr std::chrono::milliseconds schreibFrist(5000);

// Reads each pipe to its end; one deadline for all. Nothing when one did not end in time.
std::optional<ZwischenablageItem> auslesen(QList<std::pair<QString, int>> rohre, std::chrono::milliseconds frist)
{
    QElapsedTimer uhr;
    uhr.start();
    ZwischenablageItem item;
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

// Writes all of `daten` into the pipe of a program that pastes, or gives up after the deadline.
void schreiben(int fd, QByteArray daten)
{
    QElapsedTimer uhr;
    uhr.start();
    qsizetype geschrieben = 0;
    while (geschrieben < daten.size()) {
        const qint64 rest = schreibFrist.count() - uhr.elapsed();
        pollfd p {fd, POLLOUT, 0};
        const int bereit = rest > 0 ? ::poll(&p, 1, int(rest)) : 0;
        if (bereit < 0 && errno == EINTR)
            continue;
        if (bereit <= 0)
            break;
        const ssize_t n = ::write(fd, daten.constData() + geschrieben, size_t(daten.size() - geschrieben));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        geschrieben += n;
    }
    ::close(fd);
}

} // namespace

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

DataControlAblage::DataControlAblage(WaylandVerbindung& verbindung, QObject* parent)
    : QObject(parent)
    , m_verbindung(verbindung)
{
    if (!verbindung.datenKontrolle() || !verbindung.sitz())
        return;
    // A program that stops reading what it pasted must not end this one.
    std::signal(SIGPIPE, SIG_IGN);
    static const zwlr_data_control_device_v1_listener hoerer
        = {.data_offer = neuesAngebot, .selection = auswahl, .finished = beendet};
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
    auto* selbst = static_cast<DataControlAblage*>(daten);
    // The offer announced last is this one (or the clipboard is empty now).
    if (angebot && selbst->m_neu && selbst->m_neu->angebot == angebot)
        selbst->m_aktuell = std::move(selbst->m_neu);
    else
        selbst->m_aktuell.reset();
    selbst->m_neu.reset();
    ++selbst->m_aenderungen;
    Q_EMIT selbst->geaendert();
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
    const QByteArray inhalt = selbst->m_eigenes.value(QString::fromUtf8(mime));
    // A slow reader must not hold up the GUI thread.
    [[maybe_unused]] QFuture<void> laeuft = QtConcurrent::run(schreiben, int(fd), inhalt);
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
    zwlr_data_control_device_v1_set_selection(m_geraet, m_quelle);
    m_verbindung.senden();
}

void DataControlAblage::leeren()
{
    if (!m_geraet)
        return;
    quelleVerwerfen();
    zwlr_data_control_device_v1_set_selection(m_geraet, nullptr);
    m_verbindung.senden();
}

QCoro::Task<std::optional<ZwischenablageInhalt>> DataControlAblage::lesen(std::chrono::milliseconds frist)
{
    if (m_quelle)
        co_return ZwischenablageInhalt {m_eigenes};
    if (!m_aktuell)
        co_return m_geraet ? std::optional(ZwischenablageInhalt {}) : std::nullopt;
    QList<std::pair<QString, int>> rohre;
    for (const QString& mime : std::as_const(m_aktuell->typen)) {
        int ende[2];
        if (::pipe2(ende, O_CLOEXEC) != 0)
            continue;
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
