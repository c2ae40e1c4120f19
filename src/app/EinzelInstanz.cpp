#include "EinzelInstanz.h"

#include "platform/Log.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// A line longer than any request is not one of ours.
constexpr qsizetype laengsteZeile = 256;

} // namespace

EinzelInstanz::EinzelInstanz(QString pfad, QObject* parent)
    : QObject(parent)
    , m_pfad(std::move(pfad))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // The line may come in pieces.
                if (!s->canReadLine()) {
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
    if (ordner.isEmpty())
        ordner = QDir::tempPath();
    return ordner + QStringLiteral("/velodikt.instanz");
}

std::optional<QByteArray> EinzelInstanz::senden(const QString& pfad, const QByteArray& zeile, int frist)
{
    QLocalSocket andere;
    andere.connectToServer(pfad);
    if (!andere.waitForConnected(frist))
        return std::nullopt;
    andere.write(zeile + '\n');
    if (!andere.waitForBytesWritten(frist))
        return std::nullopt;
    QByteArray antwort;
    while (andere.state() == QLocalSocket::ConnectedState && andere.waitForReadyRead(frist))
        antwort += andere.readAll();
    antwort += andere.readAll();
    return antwort;
}

bool EinzelInstanz::uebernehmen(Wunsch wunsch)
{
    if (senden(m_pfad, wunsch == Wunsch::einstellungen ? "einstellungen" : "zeigen", 1000))
        return false;
    // Nobody answers: whatever is left at the path belongs to a process that ended.
    QLocalServer::removeServer(m_pfad);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_pfad))
        qCWarning(lcApp).noquote() << QStringLiteral("Einzelinstanz nicht gesichert: %1").arg(m_server.errorString());
    return true;
}
