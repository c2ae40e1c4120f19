/*
 * Runs OpenAI rewrites against a local HTTP server and checks both directions: the request as the
 * server recorded it, and the text or error made from the answer. A test first queues an answer or
 * makes the server hang, then runs one rewrite, which blocks until the coroutine is done, and only
 * then looks at the result or the recorded request. The server is new for each test and data row,
 * while the network manager is shared by all of them. Two error texts are checked without any
 * answer: one with the server gone, one with no request at all.
 */
#include "TestHttpServer.h"
#include "rewrite/OpenAIRewriter.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

class TestOpenAIRewriter : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_netz;
    // Replaced by init(), so the first recorded request is the one the running test made.
    std::unique_ptr<TestHttpServer> m_server;

    // The input has a blank at each end so that tests can tell the text as sent (" roh text ")
    // from the trimmed fallback ("roh text"). The client lives in this frame; waiting here keeps
    // it alive until its coroutine has finished.
    std::expected<QString, Fehler> umschreiben(
        const QString& key = QStringLiteral("sk-geheim"), std::chrono::milliseconds zeitlimit = 60s)
    {
        OpenAIRewriter openai(key, QStringLiteral("gpt-4o-mini"), HttpDienst {&m_netz, m_server->basis(), zeitlimit});
        return QCoro::waitFor(openai.rewrite(QStringLiteral(" roh text "), QStringLiteral("Prompt\n\nText:")));
    }

private Q_SLOTS:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void anfrage()
    {
        // The answer's line breaks go: "\n\nSauber.\n" must come back as "Sauber.".
        m_server->antworte(200, R"({"choices":[{"message":{"role":"assistant","content":"\n\nSauber.\n"}}]})");
        QCOMPARE(umschreiben().value(), QStringLiteral("Sauber."));
        const auto& a = m_server->anfragen().first();
        QCOMPARE(a.methode, QByteArray("POST"));
        QCOMPARE(a.pfad, QByteArray("/v1/chat/completions"));
        QCOMPARE(a.headerWert("authorization"), QByteArray("Bearer sk-geheim"));
        QCOMPARE(a.headerWert("content-type"), QByteArray("application/json"));
        // Compared byte for byte, so the order of the keys counts: alphabetical, as Qt's JSON
        // objects write them. The user text is sent with its outer blanks.
        QCOMPARE(a.body,
            QByteArray(
                R"({"messages":[{"content":"Prompt\n\nText:","role":"system"},{"content":" roh text ","role":"user"}],)"
                R"("model":"gpt-4o-mini","temperature":0.3})"));
    }

    void leererKeyWirdGesendet()
    {
        m_server->antworte(200, R"({"choices":[{"message":{"content":"x"}}]})");
        QVERIFY(umschreiben(QString()).has_value());
        // An empty key does not hold the request back; the header arrives as the bare word,
        // without a blank behind it.
        QCOMPARE(m_server->anfragen().first().headerWert("authorization"), QByteArray("Bearer"));
    }

    void antworten_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fehler");
        // An empty list of choices is a success that hands the input back, whereas a missing
        // "choices" key, further down, makes the answer unreadable.
        QTest::newRow("no choices: the input, trimmed")
            << 200 << QByteArray(R"({"choices":[]})") << QStringLiteral("roh text") << QString();
        QTest::newRow("empty content is no error")
            << 200 << QByteArray(R"({"choices":[{"message":{"content":" "}}]})") << QString() << QString();
        QTest::newRow("first choice wins")
            << 200 << QByteArray(R"({"choices":[{"message":{"content":"A"}},{"message":{"content":"B"}}]})")
            << QStringLiteral("A") << QString();
        const QByteArray limit = R"({"error":{"message":"Rate limit reached","type":"requests"}})";
        QTest::newRow("429") << 429 << limit << QString()
                             << QStringLiteral("OpenAI-Fehler: ") + QString::fromUtf8(limit);
        // The byte C3 opens a two-byte UTF-8 sequence that never ends, so the body cannot be
        // quoted and a general text takes its place.
        QTest::newRow("500 not UTF-8") << 500 << QByteArray("\xc3") << QString()
                                       << QStringLiteral("OpenAI-Fehler: HTTP-Fehler");
        const QString kaputt = QStringLiteral("Die Antwort von OpenAI war nicht lesbar.");
        QTest::newRow("content null") << 200 << QByteArray(R"({"choices":[{"message":{"content":null}}]})") << QString()
                                      << kaputt;
        QTest::newRow("no choices key") << 200 << QByteArray(R"({"id":"x"})") << QString() << kaputt;
        QTest::newRow("not JSON") << 200 << QByteArray("Hallo") << QString() << kaputt;
    }
    void antworten()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, fehler);
        m_server->antworte(status, body);
        const auto e = umschreiben();
        // An empty `fehler` column stands for success, so a row with both texts empty expects an
        // empty result and no error.
        if (fehler.isEmpty())
            QCOMPARE(e.value(), text);
        else
            QCOMPARE(e.error().errorDescription(), fehler);
    }

    void serverHaengt()
    {
        m_server->haengen();
        // The limit of 300 ms replaces the helper's 60 s; the server never answers, so the test
        // lasts as long as the limit.
        QCOMPARE(umschreiben(QStringLiteral("k"), 300ms).error().errorDescription(),
            QStringLiteral("Zeitüberschreitung bei der Anforderung."));
    }

    void keinServer()
    {
        // The address has to be read before the server goes. Its port then has no listener, and
        // the connection is refused instead of timing out.
        const QUrl basis = m_server->basis();
        m_server.reset();
        OpenAIRewriter openai(QStringLiteral("k"), QStringLiteral("m"), HttpDienst {&m_netz, basis});
        QCOMPARE(QCoro::waitFor(openai.rewrite(QStringLiteral("t"), QStringLiteral("p"))).error().errorDescription(),
            QStringLiteral("Der Server hat die Verbindung abgelehnt."));
    }

    void fehlendesKeyText()
    {
        QCOMPARE(
            OpenAIRewriteError::missingKey().errorDescription(), QStringLiteral("Kein OpenAI API-Key hinterlegt."));
    }
};

// Starts a QCoreApplication without a GUI; network replies and waiting for coroutines need its
// event loop. The include below brings in the moc code for the Q_OBJECT class defined in this
// source file.
QTEST_GUILESS_MAIN(TestOpenAIRewriter)
#include "tst_openairewriter.moc"
