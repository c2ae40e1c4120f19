/*
 * Speaks the i3 message format over a local socket without blocking. anfrage() writes a framed
 * message and queues its callback; lesen() gathers incoming bytes, cuts them into messages with
 * naechste() and hands each to the oldest waiting callback or, for events, to the signal ereignis.
 * Answers carry no request number, so the order of m_wartend is all that ties them to their
 * requests.
 */
#include "SwayIpc.h"

#include "platform/Log.h"

#include <cstring>

namespace {

constexpr char magie[] = "i3-ipc";
// Magic, payload length and type: 14 bytes. The magic goes without its terminating zero.
constexpr qsizetype kopfLaenge = 6 + 4 + 4;
constexpr quint32 ereignisBit = 0x80000000u;
// sway's trees run to megabytes with many windows; more is not an answer.
constexpr quint32 groessteNachricht = 64u << 20;

} // namespace

SwayIpc::SwayIpc(QString pfad, QObject* parent)
    : QObject(parent)
{
    connect(&m_socket, &QLocalSocket::readyRead, this, &SwayIpc::lesen);
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
        // Whoever waits for an answer learns there will be none.
        auto wartend = std::exchange(m_wartend, {});
        for (auto& antwort : wartend)
            if (antwort)
                antwort(QJsonDocument());
        Q_EMIT getrennt();
        if (!wartend.empty())
            Q_EMIT beantwortet();
    });
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        qCWarning(lcHotkeys).noquote() << QStringLiteral("sway-IPC: %1").arg(m_socket.errorString());
    });
    m_socket.connectToServer(pfad);
}

SwayIpc::~SwayIpc()
{
    // The socket goes last and says it disconnected: nobody is waiting by then.
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.flush();
}

QByteArray SwayIpc::nachricht(quint32 art, const QByteArray& nutzlast)
{
    // Length and type go in the byte order of the machine, as the i3 protocol has it; naechste()
    // reads them the same way.
    QByteArray n(magie, 6);
    const quint32 laenge = quint32(nutzlast.size());
    n.append(reinterpret_cast<const char*>(&laenge), 4);
    n.append(reinterpret_cast<const char*>(&art), 4);
    return n + nutzlast;
}

// For a 2-byte payload a message has 16 bytes: with 15 in `puffer` this returns false and leaves
// them there, with 20 it takes 16 and keeps 4. `kaputt` tells a broken stream from one that is
// just incomplete.
bool SwayIpc::naechste(QByteArray& puffer, quint32& art, QByteArray& nutzlast, bool& kaputt)
{
    kaputt = false;
    if (puffer.size() < kopfLaenge)
        return false;
    if (std::memcmp(puffer.constData(), magie, 6) != 0) {
        kaputt = true;
        return false;
    }
    quint32 laenge = 0;
    std::memcpy(&laenge, puffer.constData() + 6, 4);
    std::memcpy(&art, puffer.constData() + 10, 4);
    // Checked before the payload is waited for, or a bogus length would let the buffer grow
    // towards 4 GiB.
    if (laenge > groessteNachricht) {
        kaputt = true;
        return false;
    }
    if (puffer.size() - kopfLaenge < qsizetype(laenge))
        return false;
    nutzlast = puffer.mid(kopfLaenge, laenge);
    puffer.remove(0, kopfLaenge + laenge);
    return true;
}

void SwayIpc::anfrage(Art art, const QByteArray& nutzlast, std::function<void(const QJsonDocument&)> antwort)
{
    // Written before the connection stands, it goes out once it does.
    m_socket.write(nachricht(art, nutzlast));
    // An entry is queued even without a callback: its answer still comes and must not go to the
    // next request's.
    m_wartend.push_back(std::move(antwort));
}

void SwayIpc::lesen()
{
    m_puffer += m_socket.readAll();
    quint32 art = 0;
    QByteArray nutzlast;
    bool kaputt = false;
    while (naechste(m_puffer, art, nutzlast, kaputt)) {
        const QJsonDocument daten = QJsonDocument::fromJson(nutzlast);
        // Events arrive between answers and must leave the queue alone. Type 0x80000003 is emitted
        // as 3, SwayIpc::fenster.
        if (art & ereignisBit) {
            Q_EMIT ereignis(art & ~ereignisBit, daten);
        } else if (!m_wartend.empty()) {
            // Removed before it is called, so the callback may send a new request; beantwortet
            // then stays out until that one is answered too.
            auto antwort = std::move(m_wartend.front());
            m_wartend.pop_front();
            if (antwort)
                antwort(daten);
            if (m_wartend.empty())
                Q_EMIT beantwortet();
        }
    }
    if (kaputt) {
        qCWarning(lcHotkeys) << "sway-IPC: unverständliche Nachricht – Verbindung beendet";
        // Without a valid header the start of the next message can't be found. The abort leads to
        // the disconnected handler above, which answers those still waiting.
        m_socket.abort();
    }
}
