#include "EinzelInstanz.h"

#include "platform/Log.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

EinzelInstanz::EinzelInstanz(QString pfad, QObject* parent)
    : QObject(parent)
    , m_pfad(std::move(pfad))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                const QByteArray nachricht = s->readAll();
                if (nachricht.startsWith("zeigen"))
                    Q_EMIT erneutGestartet();
                else if (nachricht.startsWith("einstellungen"))
                    Q_EMIT einstellungenGewuenscht();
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

bool EinzelInstanz::uebernehmen(Wunsch wunsch)
{
    QLocalSocket andere;
    andere.connectToServer(m_pfad);
    if (andere.waitForConnected(1000)) {
        andere.write(wunsch == Wunsch::einstellungen ? "einstellungen\n" : "zeigen\n");
        andere.waitForBytesWritten(1000);
        andere.waitForDisconnected(1000);
        return false;
    }
    // Nobody answers: whatever is left at the path belongs to a process that ended.
    QLocalServer::removeServer(m_pfad);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_pfad))
        qCWarning(lcApp).noquote() << QStringLiteral("Einzelinstanz nicht gesichert: %1").arg(m_server.errorString());
    return true;
}
