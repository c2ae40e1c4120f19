/*
 * Turns the bytes of each connection into requests and pairs every complete request with the next
 * scripted answer. The script methods only append to m_antworten, and lesen() takes from its
 * front, so answers are used in the order they were scripted, across all connections. Which fields
 * of an answer are set decides how it is sent. Everything runs on signals, so the thread's event
 * loop must be running for requests to be served.
 */
#include "TestHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

QByteArray TestHttpServer::Anfrage::headerWert(const QByteArray& name) const
{
    // With duplicate headers the first one wins; a missing header gives an empty value, the same
    // as a header sent empty.
    for (const auto& [n, w] : header)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return {};
}

QStringList TestHttpServer::Anfrage::headerNamen() const
{
    QStringList namen;
    for (const auto& h : header)
        namen << QString::fromLatin1(h.first.toLower());
    return namen;
}

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
{
    // Without a port the system picks a free one, so several servers can run side by side; basis()
    // reads the number back.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Several connections may be waiting when the signal arrives, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { lesen(socket); });
        }
    });
}

QUrl TestHttpServer::basis() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void TestHttpServer::antworte(
    int status, const QByteArray& body, const QByteArray& contentType, std::chrono::milliseconds verzoegerung)
{
    Antwort a;
    a.status = status;
    a.body = body;
    a.contentType = contentType;
    a.verzoegerung = verzoegerung;
    m_antworten.push_back(a);
}

void TestHttpServer::haengen()
{
    Antwort a;
    a.haengen = true;
    m_antworten.push_back(a);
}

void TestHttpServer::abbrechen(const QByteArray& body, qint64 angekuendigt)
{
    Antwort a;
    a.status = 200;
    a.body = body;
    // Must be 0 or more to select this kind of answer, and larger than the body for the client to
    // see it cut short.
    a.angekuendigt = angekuendigt;
    m_antworten.push_back(a);
}

void TestHttpServer::fluten(qint64 bytes, bool ankuendigen)
{
    Antwort a;
    a.status = 200;
    a.flut = bytes;
    a.flutAngekuendigt = ankuendigen;
    m_antworten.push_back(a);
}

void TestHttpServer::umleiten(int status, const QUrl& ziel)
{
    Antwort a;
    a.status = status;
    a.ort = ziel.toEncoded();
    m_antworten.push_back(a);
}

void TestHttpServer::troepfeln(std::chrono::milliseconds abstand)
{
    Antwort a;
    a.status = 200;
    a.tropfen = abstand;
    m_antworten.push_back(a);
}

void TestHttpServer::lesen(QTcpSocket* socket)
{
    // A request may arrive in pieces, so what is left over stays here, per socket, until the next
    // readyRead.
    QByteArray& puffer = m_puffer[socket];
    puffer += socket->readAll();
    // One read may also hold several requests; each turn of the loop takes one off the front.
    for (;;) {
        const qsizetype kopfEnde = puffer.indexOf("\r\n\r\n");
        if (kopfEnde < 0)
            break;
        const QList<QByteArray> zeilen = puffer.left(kopfEnde).split('\n');
        Anfrage anfrage;
        // value() gives an empty string for a missing part, so a malformed request line does not
        // run out of range.
        const QList<QByteArray> start = zeilen.first().trimmed().split(' ');
        anfrage.methode = start.value(0);
        anfrage.pfad = start.value(1);
        // Stays 0 without a Content-Length, and the request then ends with its head.
        qsizetype laenge = 0;
        for (qsizetype i = 1; i < zeilen.size(); ++i) {
            const QByteArray zeile = zeilen[i].trimmed();
            const qsizetype doppelpunkt = zeile.indexOf(':');
            const QByteArray name = zeile.left(doppelpunkt);
            const QByteArray wert = zeile.mid(doppelpunkt + 1).trimmed();
            anfrage.header.append({name, wert});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                laenge = wert.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 60 and a length of 10, 74
        // bytes must be there; until then nothing is removed, and the head is parsed again on the
        // next read.
        if (puffer.size() < kopfEnde + 4 + laenge)
            break;
        anfrage.body = puffer.mid(kopfEnde + 4, laenge);
        puffer.remove(0, kopfEnde + 4 + laenge);
        m_anfragen.append(anfrage);

        // The defaults are the answer to an unscripted request: status 500 with an empty body.
        Antwort antwort;
        if (!m_antworten.empty()) {
            antwort = m_antworten.front();
            m_antworten.pop_front();
        }
        // The first field that is set picks the branch, so the order matters: a plain answer is
        // what remains when none of the special ones apply.
        if (antwort.tropfen.count() > 0) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n");
            // A child of the socket, so the drip ends when the socket is destroyed.
            auto* takt = new QTimer(socket);
            connect(takt, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            takt->start(antwort.tropfen);
        } else if (!antwort.ort.isEmpty()) {
            socket->write("HTTP/1.1 " + QByteArray::number(antwort.status) + " Umleitung\r\nLocation: " + antwort.ort
                + "\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
        } else if (antwort.angekuendigt >= 0) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(antwort.angekuendigt) + "\r\n\r\n" + antwort.body);
            // disconnectFromHost() closes only after pending data has been written, so the client
            // still gets the whole body.
            socket->flush();
            socket->disconnectFromHost();
        } else if (antwort.flut > 0) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                + (antwort.flutAngekuendigt ? "Content-Length: " + QByteArray::number(antwort.flut) + "\r\n"
                                            : QByteArray("Connection: close\r\n"))
                + "\r\n");
            // The count is shared by the whole server and starts again with each flood.
            m_geflutet = 0;
            // A megabyte at a time, whenever the last one has gone out.
            const auto weiter = [this, socket, gesamt = antwort.flut, schliessen = !antwort.flutAngekuendigt] {
                // Waiting for an empty write buffer keeps at most about one block in memory, and
                // the pace is set by how fast the client reads.
                if (socket->bytesToWrite() > 0 || m_geflutet >= gesamt
                    || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                // A flood of 2,500,000 bytes goes out as two blocks of 1,048,576 and a last one of
                // 402,848.
                const qint64 n = std::min<qint64>(1 << 20, gesamt - m_geflutet);
                QByteArray muell(n, '\0');
                // Counting from m_geflutet carries the 14-byte pattern on across block borders.
                for (qint64 i = 0; i < n; ++i)
                    muell[i] = char("{[\"\x01\xff garbage"[(m_geflutet + i) % 14]);
                m_geflutet += socket->write(muell);
                // Without a length only the end of the connection ends the answer.
                if (schliessen && m_geflutet >= gesamt)
                    socket->disconnectFromHost();
            };
            connect(socket, &QTcpSocket::bytesWritten, this, weiter);
            // If the head is still queued this call returns at once, and the head's own
            // bytesWritten starts the first block.
            weiter();
        } else if (!antwort.haengen) {
            const QByteArray daten = "HTTP/1.1 " + QByteArray::number(antwort.status) + " Antwort\r\nContent-Type: "
                + antwort.contentType + "\r\nContent-Length: " + QByteArray::number(antwort.body.size())
                + "\r\nConnection: keep-alive\r\n\r\n" + antwort.body;
            // The socket is the timer's context, so a delayed answer is dropped if the socket is
            // destroyed first.
            if (antwort.verzoegerung.count() > 0)
                QTimer::singleShot(antwort.verzoegerung, socket, [socket, daten] { socket->write(daten); });
            else
                socket->write(daten);
        }
        // Emitted for hanging requests too, with the request already in anfragen(); a delayed
        // answer may not have been written yet.
        Q_EMIT angefragt();
    }
}
