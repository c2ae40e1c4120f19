// The clients speak HTTPS to the real services: the TLS backend must be installed and
// work with our HTTP helper (a local TLS server with a certificate made for the test).
#include "core/Http.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

class TestTls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backendVorhanden()
    {
        QVERIFY2(QSslSocket::supportsSsl(), "no TLS backend for Qt Network");
        QVERIFY(QSslSocket::availableBackends().contains(QStringLiteral("openssl")));
    }

    void httpsAnfrage()
    {
        QTemporaryDir ordner;
        const QString schluessel = ordner.filePath(QStringLiteral("key.pem"));
        const QString zertifikat = ordner.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), schluessel, QStringLiteral("-out"), zertifikat,
                QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile kf(schluessel), zf(zertifikat);
        QVERIFY(kf.open(QIODevice::ReadOnly) && zf.open(QIODevice::ReadOnly));
        const QSslCertificate cert(&zf, QSsl::Pem);
        const QSslKey key(&kf, QSsl::Rsa, QSsl::Pem);

        QSslServer server;
        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(cert);
        serverConfig.setPrivateKey(key);
        server.setSslConfiguration(serverConfig);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray empfangen;
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &empfangen] {
                empfangen += socket->readAll();
                if (empfangen.contains("\r\n\r\n") && empfangen.endsWith("hallo"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            });
        });

        // Trust exactly this certificate, as the system trusts the services' ones.
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        client.setCaCertificates({cert});
        QSslConfiguration::setDefaultConfiguration(client);

        QNetworkAccessManager netz;
        const QUrl basis(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()));
        const auto antwort = QCoro::waitFor(Http::post(
            HttpDienst {&netz, basis}, QStringLiteral("/v1/x"), HttpHeader {{"Content-Type", "text/plain"}}, "hallo"));
        QVERIFY2(antwort.has_value(), antwort ? "" : qPrintable(antwort.error().errorDescription()));
        QCOMPARE(antwort->status, 200);
        QCOMPARE(antwort->body, QByteArray("ok"));
        QVERIFY(empfangen.startsWith("POST /v1/x HTTP/1.1"));
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
