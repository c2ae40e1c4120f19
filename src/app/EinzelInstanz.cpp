/*
 * Keeps one instance per user by means of a local socket and carries one-line requests to it. A
 * starting process first tries to send its wish to the socket; if that succeeds it steps back,
 * otherwise it clears the path and listens there itself. The listening side checks the peer's
 * user, reads one line, turns it into a signal and closes the connection, which also ends the
 * sender's wait for an answer.
 */
#include "EinzelInstanz.h"

#include "platform/Dateien.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// A line longer than any request or answer is not one of ours.
constexpr qsizetype laengsteZeile = 256;

} // namespace

EinzelInstanz::EinzelInstanz(QString pfad, uid_t benutzer, QObject* parent)
    : QObject(parent)
    , m_pfad(std::move(pfad))
    , m_benutzer(benutzer)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (!Dateien::vonBenutzer(s->socketDescriptor(), m_benutzer)) {
                qCWarning(lcApp) << "Einzelinstanz: Verbindung eines anderen Benutzers abgewiesen";
                s->abort();
                s->deleteLater();
                continue;
            }
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // The line may come in pieces.
                if (!s->canReadLine()) {
                    // Without a line end after more than 256 bytes the peer is dropped, so the
                    // buffer cannot keep growing.
                    if (s->bytesAvailable() > laengsteZeile)
                        s->disconnectFromServer();
                    return;
                }
                const QByteArray nachricht = s->readLine(laengsteZeile + 1).trimmed();
                const QList<QByteArray> teile = nachricht.split(' ');
                if (nachricht == "zeigen") {
                    Q_EMIT erneutGestartet();
                } else if (nachricht == "einstellungen") {
                    Q_EMIT einstellungenGewuenscht();
                } else if (teile.size() >= 2 && teile.size() <= 3 && teile[0] == "ptt") {
                    // Confirms only that the request arrived; it is written before the signal is
                    // handled.
                    s->write("ok\n");
                    Q_EMIT pttBefehl(QString::fromUtf8(teile[1]), QString::fromUtf8(teile.value(2)));
                }
                s->disconnectFromServer();
            });
        }
    });
}

QString EinzelInstanz::standardPfad()
{
    QString ordner = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (ordner.isEmpty()) {
        // Not the shared folder itself: a folder of our own in it, or nothing.
        ordner = QDir::tempPath() + QStringLiteral("/velodikt-%1").arg(::getuid());
        if (!Dateien::eigenerOrdner(ordner))
            return {};
    }
    return ordner + QStringLiteral("/velodikt.instanz");
}

// The time limit applies to each wait separately, so the whole call can take longer. Once the line
// is sent, an empty answer is still a value, not nullopt.
std::optional<QByteArray> EinzelInstanz::senden(const QString& pfad, const QByteArray& zeile, int frist)
{
    if (pfad.isEmpty())
        return std::nullopt;
    QLocalSocket andere;
    andere.connectToServer(pfad);
    if (!andere.waitForConnected(frist))
        return std::nullopt;
    if (!Dateien::vomSelbenBenutzer(andere.socketDescriptor())) {
        qCWarning(lcApp) << "Einzelinstanz: der Socket gehört einem anderen Benutzer";
        return std::nullopt;
    }
    andere.write(zeile + '\n');
    if (!andere.waitForBytesWritten(frist))
        return std::nullopt;
    QByteArray antwort;
    // Reads until the other side closes, the limit is passed or a wait runs out.
    while (antwort.size() <= laengsteZeile && andere.state() == QLocalSocket::ConnectedState
        && andere.waitForReadyRead(frist))
        antwort += andere.read(laengsteZeile + 1 - antwort.size());
    antwort += andere.read(std::max<qint64>(0, laengsteZeile + 1 - antwort.size()));
    return antwort.left(laengsteZeile);
}

bool EinzelInstanz::uebernehmen(Wunsch wunsch)
{
    if (m_pfad.isEmpty()) {
        qCWarning(lcApp) << "Einzelinstanz nicht gesichert: kein eigener Ordner für den Socket";
        return true;
    }
    // "zeigen" and "einstellungen" get no answer text, so having a value at all is what shows that
    // another instance took the request. Asking must come before removeServer, which would cut a
    // running instance off from its path.
    if (senden(m_pfad, wunsch == Wunsch::einstellungen ? "einstellungen" : "zeigen", 1000))
        return false;
    // Nobody answers: whatever is left at the path belongs to a process that ended.
    QLocalServer::removeServer(m_pfad);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // A failure here is only logged: this process runs on, but later starts cannot reach it.
    if (!m_server.listen(m_pfad))
        qCWarning(lcApp).noquote() << QStringLiteral("Einzelinstanz nicht gesichert: %1").arg(m_server.errorString());
    return true;
}
