// The clients speak HTTPS to the real services: the TLS backend must be installed and
// work with our HTTP helper, and a connection opened ahead is the one a request takes (a
// local TLS server with a certificate made for the test).
#include "TestZertifikat.h"
#include "app/LinuxEngineFabrik.h"
#include "core/AppSettings.h"
#include "core/Http.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "recognition/GeraeteErkennung.h"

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

    QSslCertificate m_zertifikat;
    QSslKey m_schluessel;

    // A TLS server with a certificate for 127.0.0.1, which the clients trust as the system
    // trusts the services' ones; answers every whole request "ok" and counts connections.
    struct Server {
        QSslServer server;
        int verbindungen = 0;
        int verschluesselt = 0;
        QByteArray empfangen;
    };
    void starten(Server& s)
    {
        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(m_zertifikat);
        serverConfig.setPrivateKey(m_schluessel);
        s.server.setSslConfiguration(serverConfig);
        QVERIFY(s.server.listen(QHostAddress::LocalHost));
        connect(&s.server, &QSslServer::startedEncryptionHandshake, this, [&s] { ++s.verbindungen; });
        connect(&s.server, &QSslServer::pendingConnectionAvailable, this, [&s] {
            while (QTcpSocket* socket = s.server.nextPendingConnection()) {
                ++s.verschluesselt;
                connect(socket, &QTcpSocket::readyRead, socket, [socket, &s] {
                    s.empfangen += socket->readAll();
                    if (s.empfangen.contains("\r\n\r\n") && s.empfangen.endsWith("hallo"))
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                });
            }
        });
    }

private Q_SLOTS:
    void backendVorhanden()
    {
        QVERIFY2(QSslSocket::supportsSsl(), "no TLS backend for Qt Network");
        QVERIFY(QSslSocket::availableBackends().contains(QStringLiteral("openssl")));
    }

    void initTestCase()
    {
        const std::optional<TestZertifikat> z = TestZertifikat::machen();
        QVERIFY2(z, "openssl made no certificate");
        m_zertifikat = z->zertifikat;
        m_schluessel = z->schluessel;
    }

    void httpsAnfrage()
    {
        Server s;
        starten(s);
        QNetworkAccessManager netz;
        const QUrl basis(QStringLiteral("https://127.0.0.1:%1").arg(s.server.serverPort()));
        const auto antwort = QCoro::waitFor(Http::post(
            HttpDienst {&netz, basis}, QStringLiteral("/v1/x"), HttpHeader {{"Content-Type", "text/plain"}}, "hallo"));
        QVERIFY2(antwort.has_value(), antwort ? "" : qPrintable(antwort.error().errorDescription()));
        QCOMPARE(antwort->status, 200);
        QCOMPARE(antwort->body, QByteArray("ok"));
        QVERIFY(s.empfangen.startsWith("POST /v1/x HTTP/1.1"));
    }

    // The connection opened while the user speaks is the one the request goes over.
    void vorgewaermteVerbindung()
    {
        Server s;
        starten(s);
        FakeEinstellungsSpeicher speicher;
        FakeSecretItems geheimnisse;
        Schluesselbund schluesselbund(geheimnisse);
        AppSettings settings(speicher, schluesselbund);
        PulseAudioSystem audio;
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
        QNetworkAccessManager netz;
        LinuxEngineFabrik fabrik(netz, erkennung, audio, settings);
        const QUrl basis(QStringLiteral("https://127.0.0.1:%1").arg(s.server.serverPort()));
        fabrik.vorwaermen(basis);
        QTRY_COMPARE(s.verschluesselt, 1);
        QVERIFY(s.empfangen.isEmpty()); // nothing is sent ahead

        const auto antwort = QCoro::waitFor(Http::post(
            HttpDienst {&netz, basis}, QStringLiteral("/v1/x"), HttpHeader {{"Content-Type", "text/plain"}}, "hallo"));
        QVERIFY2(antwort.has_value(), antwort ? "" : qPrintable(antwort.error().errorDescription()));
        QCOMPARE(antwort->status, 200);
        QCOMPARE(s.verbindungen, 1);
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
