// How sway's IPC stream is cut into messages: pieces, several at once, and what is no message;
// and what the key bindings make of answers that are none.
#include "LogMitschnitt.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayTastatur.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

// Feeds byte streams built with SwayIpc::nachricht through SwayIpc::naechste, first whole and then
// one byte at a time, and compares the payloads or types that come out. The last test puts a small
// server in sway's place and runs SwayIpc with SwayTastatur on top against it, then reads the
// verdict from the captured log. Server, client and key bindings share one thread, so they only
// progress while the test spins the event loop.
class TestSwayIpc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void zerlegen_data()
    {
        QTest::addColumn<QByteArray>("strom");
        QTest::addColumn<QList<QByteArray>>("nachrichten");
        QTest::addColumn<qsizetype>("rest");
        QTest::addColumn<bool>("kaputt");
        const QByteArray eins = SwayIpc::nachricht(0x80000005u, R"({"change":"run"})");
        const QByteArray zwei = SwayIpc::nachricht(0, R"([{"success":true}])");
        QTest::newRow("one") << eins << QList<QByteArray> {R"({"change":"run"})"} << qsizetype(0) << false;
        QTest::newRow("two at once") << eins + zwei
                                     << QList<QByteArray> {R"({"change":"run"})", R"([{"success":true}])"}
                                     << qsizetype(0) << false;
        // The header takes 14 bytes: six of magic, four of length, four of type. With nothing
        // behind it the payload is still due, so the bytes stay in the buffer and the stream is
        // not broken.
        QTest::newRow("header only") << eins.left(14) << QList<QByteArray> {} << qsizetype(14) << false;
        // The second message is 14 bytes of header and 18 of payload; 20 bytes hold only 6 of the
        // payload, so all 20 wait for the rest.
        QTest::newRow("one and a piece") << eins + zwei.left(20) << QList<QByteArray> {R"({"change":"run"})"}
                                         << qsizetype(20) << false;
        // A length of 0 still makes a message: the list holds one empty entry, not none.
        QTest::newRow("empty payload") << SwayIpc::nachricht(2, {}) << QList<QByteArray> {QByteArray()} << qsizetype(0)
                                       << false;
        QTest::newRow("not the protocol")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QList<QByteArray> {} << qsizetype(19) << true;
        QByteArray riesig = eins;
        // Bytes 6 to 9 are the length, lowest byte first on a little-endian machine, so 16 (0x10)
        // becomes 0x7f000010.
        riesig[9] = char(0x7f); // a length of about 2 GB
        QTest::newRow("absurd length") << riesig << QList<QByteArray> {} << riesig.size() << true;
    }
    void zerlegen()
    {
        QFETCH(QByteArray, strom);
        QFETCH(QList<QByteArray>, nachrichten);
        QFETCH(qsizetype, rest);
        QFETCH(bool, kaputt);
        QList<QByteArray> gefunden;
        quint32 art = 0;
        QByteArray nutzlast;
        bool defekt = false;
        // Each hit takes its message off the front of strom. The loop ends with false both for an
        // incomplete message and for a broken stream; only defekt tells them apart.
        while (SwayIpc::naechste(strom, art, nutzlast, defekt))
            gefunden << nutzlast;
        QCOMPARE(gefunden, nachrichten);
        QCOMPARE(strom.size(), rest);
        QCOMPARE(defekt, kaputt);
    }

    // Byte by byte, the same messages come out.
    void stueckweise()
    {
        const QByteArray alles = SwayIpc::nachricht(4, "{}") + SwayIpc::nachricht(0x80000003u, R"({"change":"focus"})");
        QByteArray puffer;
        QList<quint32> arten;
        for (char c : alles) {
            puffer.append(c);
            quint32 art = 0;
            QByteArray nutzlast;
            bool kaputt = false;
            while (SwayIpc::naechste(puffer, art, nutzlast, kaputt))
                arten << art;
            // Checked after every byte, so even a partly received magic must count as unfinished,
            // not as broken.
            QVERIFY(!kaputt);
        }
        // The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(arten, (QList<quint32> {4, 0x80000003u}));
        QVERIFY(puffer.isEmpty());
    }

    // A peer that hangs up instead of answering, or answers with something else than a
    // list of results: each binding is reported as refused, nothing crashes.
    void keineAntwortAufBindungen_data()
    {
        QTest::addColumn<QByteArray>("antwort"); // empty: the connection is closed
        QTest::addColumn<QString>("warum");
        QTest::newRow("hangs up") << QByteArray() << QStringLiteral("keine Antwort");
        QTest::newRow("empty list") << QByteArray("[]") << QStringLiteral("keine Antwort");
        QTest::newRow("an object") << QByteArray(R"({"success":true})") << QStringLiteral("keine Antwort");
        QTest::newRow("refused") << QByteArray(R"([{"success":false,"error":"belegt"}])") << QStringLiteral("belegt");
    }
    void keineAntwortAufBindungen()
    {
        QFETCH(QByteArray, antwort);
        QFETCH(QString, warum);
        // Declared before the server, so the directory outlives the socket inside it.
        QTemporaryDir ordner;
        QLocalServer server;
        QVERIFY(server.listen(ordner.filePath(QStringLiteral("sway.sock"))));
        QLocalSocket* gegenueber = nullptr;
        connect(&server, &QLocalServer::newConnection, this, [&] {
            gegenueber = server.nextPendingConnection();
            // The buffer lives in the lambda and survives between calls, since one readyRead may
            // bring half a request or several.
            connect(gegenueber, &QLocalSocket::readyRead, gegenueber, [&, puffer = QByteArray()]() mutable {
                puffer += gegenueber->readAll();
                quint32 art = 0;
                QByteArray nutzlast;
                bool kaputt = false;
                while (SwayIpc::naechste(puffer, art, nutzlast, kaputt)) {
                    if (antwort.isEmpty()) {
                        gegenueber->disconnectFromServer();
                        return;
                    }
                    // The reply repeats the request's type. Subscribing succeeds in every row that
                    // answers, so only the replies to other requests vary.
                    gegenueber->write(
                        SwayIpc::nachricht(art, art == SwayIpc::abonnieren ? R"({"success":true})" : antwort));
                }
            });
        });
        // Capturing starts before the client exists, so nothing logged during its set-up is lost.
        LogMitschnitt log;
        SwayIpc ipc(server.fullServerName());
        SwayTastatur tastatur(ipc);
        // Two push-to-talk keys, pressed and released, and the final "nop".
        QTRY_VERIFY(!ipc.wartet());
        const QStringList zeilen = log.von(QStringLiteral("velodikt.hotkeys"));
        // The list is searched for a whole entry, so the reason must end the line: the row
        // "refused" expects it to close with "belegt", the error text from the reply.
        const QString erwartet
            = QStringLiteral("critical: sway nimmt die Taste --no-repeat Control_R nicht an: ") + warum;
        QVERIFY2(zeilen.contains(erwartet), qPrintable(zeilen.join(QLatin1Char('\n'))));
    }
};

// No display is needed: a QCoreApplication supplies the event loop for the local sockets.
QTEST_GUILESS_MAIN(TestSwayIpc)
#include "tst_swayipc.moc"
