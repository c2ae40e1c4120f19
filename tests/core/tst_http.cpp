// Requests against a local server that misbehaves as real ones do: stalls, hangs up in the
// middle of an answer, fails, or sends far too much.
#include "LogMitschnitt.h"
#include "TestHttpServer.h"
#include "core/Http.h"
#include "recognition/OpenAIWhisper.h"
#include "rewrite/OpenAIRewriter.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// One m_netz serves the whole run, while each test gets its own server. A test scripts the server
// first, then starts a request through an HttpDienst that points at m_netz and the server's
// address. QCoro::waitFor runs an event loop until the coroutine ends, so the tests read as
// straight code although the network works asynchronously.
class TestHttp : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_netz;
    // Replaced by init() before each test function and each data row, so neither the scripted
    // behaviour nor the recorded requests carry over into the next row.
    std::unique_ptr<TestHttpServer> m_server;

private Q_SLOTS:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    // The column art picks the server's behaviour and, for the floods, is also read by its
    // beginning and end: "10MB" or "100MB" gives the size, the ending "ohne Länge" leaves out the
    // announced length. The columns fehler and keineVerbindung are compared only where status is
    // 0.
    void stoerungen_data()
    {
        QTest::addColumn<QString>("art");
        QTest::addColumn<int>("status"); // 0: failed
        QTest::addColumn<QString>("fehler");
        QTest::addColumn<bool>("keineVerbindung");
        // Silence and a broken connection both count as keineVerbindung, unlike an answer that is
        // too large, where the server was reached.
        QTest::newRow("hängt") << QStringLiteral("haengen") << 0
                               << QStringLiteral("Zeitüberschreitung bei der Anforderung.") << true;
        QTest::newRow("legt mitten in der Antwort auf")
            << QStringLiteral("abbrechen") << 0 << QStringLiteral("Der Server hat die Verbindung unerwartet beendet.")
            << true;
        // An HTTP error status is an answer and not a failed request: post() delivers it with its
        // status, and the caller decides what it means.
        QTest::newRow("500") << QStringLiteral("500") << 500 << QString() << false;
        QTest::newRow("10 MB Müll") << QStringLiteral("10MB") << 200 << QString() << false;
        QTest::newRow("10 MB Müll ohne Länge") << QStringLiteral("10MB ohne Länge") << 200 << QString() << false;
        // Sizes of 10 and 100 million bytes lie on either side of Http::maxAntwortBytes. Changing
        // the limit beyond either of them makes these rows fail.
        QTest::newRow("100 MB Müll") << QStringLiteral("100MB") << 0
                                     << QStringLiteral("Die Antwort des Servers war zu groß.") << false;
        QTest::newRow("100 MB Müll ohne Länge") << QStringLiteral("100MB ohne Länge") << 0
                                                << QStringLiteral("Die Antwort des Servers war zu groß.") << false;
    }
    void stoerungen()
    {
        QFETCH(QString, art);
        QFETCH(int, status);
        QFETCH(QString, fehler);
        QFETCH(bool, keineVerbindung);
        // The prefix "10MB" does not match "100MB", since the third character differs ("M" against
        // "0"). So "10MB ohne Länge" floods with 10000000 bytes, "100MB ohne Länge" with
        // 100000000, and both without an announced length.
        if (art == QStringLiteral("haengen"))
            m_server->haengen();
        else if (art == QStringLiteral("abbrechen"))
            m_server->abbrechen("{\"text\":\"Die Zar", 4000);
        else if (art == QStringLiteral("500"))
            m_server->antworte(500, R"({"error":"intern"})");
        else
            m_server->fluten(art.startsWith(QStringLiteral("10MB")) ? 10000000 : 100000000,
                !art.endsWith(QStringLiteral("ohne Länge")));

        // Must exist before the request starts, because the checks further down read the log lines
        // of this one request.
        LogMitschnitt log;
        // The 500 ms keep the row with the stalling server short. The floods have to be delivered
        // or cut off under the same setting.
        const auto antwort = QCoro::waitFor(Http::post(HttpDienst {&m_netz, m_server->basis(), 500ms},
            QStringLiteral("/v1/x"), {{"Content-Type", "application/json"}}, "{}"));
        if (status == 0) {
            QVERIFY(!antwort);
            QCOMPARE(antwort.error().errorDescription(), fehler);
            QCOMPARE(antwort.error().istKeineVerbindung(), keineVerbindung);
        } else {
            // The message is evaluated on success as well, when there is no error to read, hence
            // the conditional.
            QVERIFY2(antwort, antwort ? "" : qPrintable(antwort.error().errorDescription()));
            QCOMPARE(antwort->status, status);
            if (art.startsWith(QStringLiteral("10MB")))
                QCOMPARE(antwort->body.size(), 10000000);
        }
        // Too much is cut off at the limit, what the server announces at once, the rest at the
        // read that passes it: the client never takes more than the limit plus that read.
        const QStringList abgebrochen = log.von(QStringLiteral("velodikt.netz"));
        // Without an announced length the client learns the size only by counting, so this is the
        // one case that logs an abort.
        if (art == QStringLiteral("100MB ohne Länge")) {
            QCOMPARE(abgebrochen.size(), 1);
            // Anchored at both ends, so the level, the wording and both numbers have to fit the
            // whole line.
            static const QRegularExpression zeile(
                QStringLiteral("^warning: Antwort nach (\\d+) Bytes abgebrochen \\(zuletzt (\\d+) Bytes\\)$"));
            const QRegularExpressionMatch treffer = zeile.match(abgebrochen.first());
            QVERIFY2(treffer.hasMatch(), qPrintable(abgebrochen.first()));
            const qint64 genommen = treffer.captured(1).toLongLong();
            const qint64 zuletzt = treffer.captured(2).toLongLong();
            // The two checks together prove that the abort came at the first read past the limit.
            // With a limit of 100, a line with 110 bytes taken and 16 in the last read passes: 110
            // is above 100, and the 94 before that read were still within it. With 130 and 16 it
            // fails, as 114 was already too much.
            QVERIFY(genommen > Http::maxAntwortBytes);
            QVERIFY2(genommen - zuletzt <= Http::maxAntwortBytes, qPrintable(abgebrochen.first()));
        } else {
            // An announced length of 100 MB is refused without this warning, and so the expected
            // list is empty here, as it is for timeouts, hang-ups and answers within the limit.
            QCOMPARE(abgebrochen, QStringList());
        }
        // The client stops taking at the cap: the server sees the connection end before it
        // has sent everything (at most the cap plus what the kernel's buffers hold).
        if (art.startsWith(QStringLiteral("100MB")))
            QVERIFY2(m_server->geflutet() < 100000000, qPrintable(QString::number(m_server->geflutet())));
    }

    // A server that sends a byte now and then never falls silent; the total deadline ends
    // the request all the same.
    void gesamtlimit()
    {
        m_server->troepfeln(50ms);
        // A byte every 50 ms keeps well inside the 2 s allowed for silence, so only the total of
        // 500 ms can end this request, after about ten bytes. The caller sees the same error as
        // with a server that stalls.
        HttpDienst dienst {&m_netz, m_server->basis(), 2s};
        dienst.gesamtlimit = 500ms;
        const auto antwort = QCoro::waitFor(Http::post(dienst, QStringLiteral("/v1/x"), {}, "{}"));
        QVERIFY(!antwort);
        QCOMPARE(antwort.error().errorDescription(), QStringLiteral("Zeitüberschreitung bei der Anforderung."));
        QVERIFY(antwort.error().istKeineVerbindung());
    }

    // A redirect carries a key only within its origin (scheme, host, port); a request
    // without a key may go on elsewhere.
    void umleitung_data()
    {
        QTest::addColumn<QByteArray>("schluessel"); // header name, empty: none
        QTest::addColumn<bool>("andererPort");
        QTest::addColumn<bool>("gefolgt");
        // The status the server redirects with. When the redirect is refused, the caller gets this
        // same status back.
        QTest::addColumn<int>("status");
        // (Qt 6.4 cannot send a POST's body again after a 307 at all; a 302 it follows as GET.)
        QTest::newRow("Authorization, anderer Port, 307") << QByteArray("Authorization") << true << false << 307;
        // The refusal must not depend on the kind of redirect, so the rows with a key and another
        // port spread over 301, 302, 307 and 308.
        QTest::newRow("Authorization, anderer Port, 302") << QByteArray("Authorization") << true << false << 302;
        QTest::newRow("x-api-key, anderer Port") << QByteArray("x-api-key") << true << false << 308;
        QTest::newRow("x-goog-api-key, anderer Port") << QByteArray("x-goog-api-key") << true << false << 301;
        // The counterpart to the refusals: within the origin the redirect is followed and the key
        // goes along.
        QTest::newRow("Authorization, gleicher Ursprung") << QByteArray("Authorization") << false << true << 302;
        QTest::newRow("ohne Schlüssel, anderer Port") << QByteArray() << true << true << 302;
    }
    void umleitung()
    {
        QFETCH(QByteArray, schluessel);
        QFETCH(bool, andererPort);
        QFETCH(bool, gefolgt);
        QFETCH(int, status);
        // Runs beside m_server on the same machine, so the two addresses differ in the port alone,
        // the smallest change that makes another origin.
        TestHttpServer anderer;
        TestHttpServer& ziel = andererPort ? anderer : *m_server;
        QUrl zielUrl = ziel.basis();
        zielUrl.setPath(QStringLiteral("/v1/y"));
        // In the row with the same origin both calls script the same server, so they stand in the
        // order in which the requests arrive: first the redirect, then the answer at its target.
        m_server->umleiten(status, zielUrl);
        ziel.antworte(200, R"({"ok":true})");

        HttpHeader header {{"Content-Type", "application/json"}};
        if (!schluessel.isEmpty())
            header.append({schluessel, "geheim-123"});
        LogMitschnitt log;
        const auto antwort = QCoro::waitFor(
            Http::post(HttpDienst {&m_netz, m_server->basis(), 5s}, QStringLiteral("/v1/x"), header, "{}"));
        // A refused redirect is no failed request either: the answer holds a value, and
        // umleitungAbgelehnt tells it from an ordinary one.
        QVERIFY2(antwort, antwort ? "" : qPrintable(antwort.error().errorDescription()));
        if (gefolgt) {
            QCOMPARE(antwort->status, 200);
            QCOMPARE(antwort->umleitungAbgelehnt, false);
            // With the same origin the server has recorded two requests, /v1/x and /v1/y, so the
            // last one is the redirected one.
            QCOMPARE(ziel.anfragen().last().pfad, QByteArray("/v1/y"));
            if (!schluessel.isEmpty())
                QCOMPARE(ziel.anfragen().last().headerWert(schluessel), QByteArray("geheim-123"));
        } else {
            QVERIFY(antwort->umleitungAbgelehnt);
            QCOMPARE(antwort->status, status);
            // No request at all may reach the other server; dropping the key and going on would
            // fail here.
            QCOMPARE(anderer.anfragen().size(), 0);
            QCOMPARE(
                Http::fehlerText(*antwort, QString()), QStringLiteral("Umleitung auf eine andere Adresse abgelehnt"));
            // Looks through the lines of all captured categories, since a message about the
            // refusal could easily carry the request's headers.
            QVERIFY(!log.zeilen().join(QLatin1Char('\n')).contains(QStringLiteral("geheim-123")));
        }
    }

    // Through the clients, the refusal reads as their own error.
    void umleitungBeimDienst()
    {
        TestHttpServer anderer;
        m_server->umleiten(307, anderer.basis());
        // The function at the end supplies the upload data in place of a real recording, so the
        // path given to transcribe() need not exist.
        const OpenAIWhisper whisper(QStringLiteral("sk-geheim"), QStringLiteral("whisper-1"), QStringLiteral("de"),
            QString(), HttpDienst {&m_netz, m_server->basis()}, [](const QString&, qint64) {
                return OpenAIWhisper::UploadDaten {QByteArray("RIFF"), false, std::nullopt};
            });
        const auto text = QCoro::waitFor(whisper.transcribe(QStringLiteral("/egal.wav")));
        QVERIFY(!text);
        QCOMPARE(text.error().errorDescription(),
            QStringLiteral("OpenAI-Fehler: Umleitung auf eine andere Adresse abgelehnt"));
        QCOMPARE(anderer.anfragen().size(), 0);

        // Scripts the same server anew for the second client. The other server's count is still 0
        // at the end, which covers both clients.
        m_server->umleiten(302, anderer.basis());
        OpenAIRewriter rewriter(
            QStringLiteral("sk-geheim"), QStringLiteral("gpt-4o"), HttpDienst {&m_netz, m_server->basis()});
        const auto umgeschrieben = QCoro::waitFor(rewriter.rewrite(QStringLiteral("Hallo"), QStringLiteral("Prompt")));
        QVERIFY(!umgeschrieben);
        QCOMPARE(umgeschrieben.error().errorDescription(),
            QStringLiteral("OpenAI-Fehler: Umleitung auf eine andere Adresse abgelehnt"));
        QCOMPARE(anderer.anfragen().size(), 0);
    }

    // HTTPS may carry a key to any host, plain HTTP only to this computer: the whole 127 range,
    // localhost and ::1. The port and the path make no difference.
    void schluesselErlaubt_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<bool>("erlaubt");
        QTest::newRow("https") << QStringLiteral("https://api.openai.com") << true;
        QTest::newRow("https im Netz") << QStringLiteral("https://192.168.1.20:8443") << true;
        QTest::newRow("http 127.0.0.1") << QStringLiteral("http://127.0.0.1:8080") << true;
        QTest::newRow("http 127.1.2.3") << QStringLiteral("http://127.1.2.3") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost:9000/v1") << true;
        QTest::newRow("http ::1") << QStringLiteral("http://[::1]:9000") << true;
        QTest::newRow("http im Netz") << QStringLiteral("http://192.168.1.20:8080") << false;
        QTest::newRow("http Name") << QStringLiteral("http://whisper.example.org") << false;
        // The host has to match as a whole. A comparison by prefix would take this name for the
        // local computer.
        QTest::newRow("http localhost.example.org") << QStringLiteral("http://localhost.example.org") << false;
        // A loopback address is not enough by itself; the scheme has to fit too.
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1") << false;
    }
    void schluesselErlaubt()
    {
        QFETCH(QString, adresse);
        QFETCH(bool, erlaubt);
        QCOMPARE(Http::schluesselErlaubt(QUrl(adresse)), erlaubt);
    }

    // Plain HTTP elsewhere: the request goes without its key. The test server stands in as
    // the proxy, so it sees what would have left the computer.
    void keinSchluesselUnverschluesselt()
    {
        // Has its own access manager, because the proxy set here would otherwise stay on m_netz
        // and divert the requests of later tests.
        QNetworkAccessManager netz;
        netz.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server->basis().port()));
        m_server->antworte(200, "{}");
        const auto antwort = QCoro::waitFor(
            Http::post(HttpDienst {&netz, QUrl(QStringLiteral("http://192.0.2.7:8080"))}, QStringLiteral("/v1/x"),
                {{"Authorization", "Bearer sk-geheim"}, {"Content-Type", "application/json"}}, "{}"));
        QVERIFY2(antwort, antwort ? "" : qPrintable(antwort.error().errorDescription()));
        // The request still goes out without its key and gets its answer; it is not refused.
        QCOMPARE(m_server->anfragen().size(), 1);
        const TestHttpServer::Anfrage& anfrage = m_server->anfragen().first();
        // An HTTP proxy gets the full target URL in the request line instead of a bare path.
        // Finding the host there proves that the request was meant for the remote address.
        QVERIFY2(anfrage.pfad.contains("192.0.2.7"), anfrage.pfad.constData());
        QVERIFY(!anfrage.headerNamen().contains(QStringLiteral("authorization")));
        // Only the key is taken out, the other headers stay.
        QCOMPARE(anfrage.headerWert("Content-Type"), QByteArray("application/json"));
    }

    // Error pages are cut to a few hundred characters, never mid-character.
    void fehlerText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("kurz") << QByteArray(R"({"error":"kaputt"})") << QStringLiteral(R"({"error":"kaputt"})");
        // The limit is inclusive: 300 characters pass whole and without an ellipsis, which marks
        // only text that was really cut.
        QTest::newRow("genau 300") << QByteArray(300, 'x') << QString(300, QLatin1Char('x'));
        QTest::newRow("1 MB") << QByteArray(1 << 20, 'x') << QString(300, QLatin1Char('x')) + QStringLiteral("…");
        // Each ä takes two bytes in UTF-8, so this body has 10000 bytes. That 300 of them remain
        // shows that characters are counted after decoding, not bytes.
        QTest::newRow("Umlaute") << QString(5000, QChar(0xE4)).toUtf8()
                                 << QString(300, QChar(0xE4)) + QStringLiteral("…");
        // QString counts UTF-16 units: "a" is one and the emoji a pair of two, so one repetition
        // has three and 300 units hold exactly 100 repetitions.
        QTest::newRow("Emoji") << QStringLiteral("a😀").repeated(1000).toUtf8()
                               << QStringLiteral("a😀").repeated(100) + QStringLiteral("…");
        // A body that is not valid UTF-8 is not shown in part; the text handed in by the caller
        // takes its place.
        QTest::newRow("kein UTF-8") << QByteArray("\xff\xfe kaputt") << QStringLiteral("HTTP-Fehler");
    }
    void fehlerText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, erwartet);
        QCOMPARE(Http::fehlerText(HttpAntwort {500, body}, QStringLiteral("HTTP-Fehler")), erwartet);
    }

    // Through a client: garbage is an unreadable answer with the client's own message.
    void muellBeimDienst()
    {
        // Stays within the size limit, so the transport delivers it as a normal answer and the
        // failure arises only when the client looks for the text in it.
        m_server->fluten(10000000);
        const OpenAIWhisper whisper(QStringLiteral("sk"), QStringLiteral("whisper-1"), QStringLiteral("de"), QString(),
            HttpDienst {&m_netz, m_server->basis()}, [](const QString&, qint64) {
                return OpenAIWhisper::UploadDaten {QByteArray("RIFF"), false, std::nullopt};
            });
        const auto text = QCoro::waitFor(whisper.transcribe(QStringLiteral("/egal.wav")));
        QVERIFY(!text);
        QCOMPARE(text.error().errorDescription(), QStringLiteral("Die Antwort von OpenAI enthielt keinen Text."));
    }
};

// Needs no display, as the main function sets up a QCoreApplication. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
