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

    const QList<Anfrage>& anfragen() const { return m_anfragen; }

Q_SIGNALS:
    void angefragt();

private:
    struct Antwort {
        bool haengen = false;
        int status = 500;
        QByteArray body;
        QByteArray contentType;
        std::chrono::milliseconds verzoegerung {};
    };

    void lesen(QTcpSocket* socket);

    QTcpServer m_server;
    std::deque<Antwort> m_antworten;
    QList<Anfrage> m_anfragen;
    QHash<QTcpSocket*, QByteArray> m_puffer;
};
