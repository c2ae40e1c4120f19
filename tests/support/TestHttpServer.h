#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <deque>

// A small HTTP/1.1 server on 127.0.0.1 that records every request byte for byte and
// answers from a script, so clients can be tested against real sockets.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Anfrage {
        QByteArray methode;
        QByteArray pfad;
        QList<std::pair<QByteArray, QByteArray>> header; // as sent, in order
        QByteArray body;

        QByteArray headerWert(const QByteArray& name) const; // case-insensitive
        QStringList headerNamen() const; // lower case
    };

    explicit TestHttpServer(QObject* parent = nullptr);

    QUrl basis() const;

    // The next request gets this answer (after `verzoegerung`, as a service that takes its
    // time); unscripted requests get 500.
    void antworte(int status, const QByteArray& body, const QByteArray& contentType = "application/json",
        std::chrono::milliseconds verzoegerung = {});
    // The next request gets no answer at all (the connection stays open).
    void haengen();
    // The next request gets the head of a 200 answer announcing `angekuendigt` bytes, then
    // `body`, and the connection is closed.
    void abbrechen(const QByteArray& body, qint64 angekuendigt);
    // The next request gets a 200 answer of `bytes` bytes of garbage, written as the client
    // reads them; without `ankuendigen` no length is announced and the end of the connection
    // ends the answer. geflutet() tells how many went out before the connection ended.
    void fluten(qint64 bytes, bool ankuendigen = true);
    qint64 geflutet() const { return m_geflutet; }
    // The next request is sent on to `ziel` with this status (301, 302, 307, 308).
    void umleiten(int status, const QUrl& ziel);
    // The next request gets the head of a 200 answer announcing a large body, then one byte
    // every `abstand`, never finishing: a server that never falls silent.
    void troepfeln(std::chrono::milliseconds abstand);

    const QList<Anfrage>& anfragen() const { return m_anfragen; }

Q_SIGNALS:
    void angefragt();

private:
    struct Antwort {
        bool haengen = false;
        qint64 angekuendigt = -1; // cut off: announced length, closed after body
        qint64 flut = 0;
        bool flutAngekuendigt = true;
        int status = 500;
        QByteArray body;
        QByteArray contentType;
        std::chrono::milliseconds verzoegerung {};
        QByteArray ort; // Location of a redirect
        std::chrono::milliseconds tropfen {};
    };

    void lesen(QTcpSocket* socket);

    QTcpServer m_server;
    std::deque<Antwort> m_antworten;
    QList<Anfrage> m_anfragen;
    QHash<QTcpSocket*, QByteArray> m_puffer;
    qint64 m_geflutet = 0;
};
