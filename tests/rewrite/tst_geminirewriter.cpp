#include "TestHttpServer.h"
#include "rewrite/GeminiRewriter.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>

class TestGeminiRewriter : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_netz;
    std::unique_ptr<TestHttpServer> m_server;

    std::expected<QString, Fehler> umschreiben()
    {
        GeminiRewriter gemini(
            QStringLiteral("AIza-geheim"), QStringLiteral("gemini-3.8-flash"), HttpDienst {&m_netz, m_server->basis()});
        return QCoro::waitFor(gemini.rewrite(QStringLiteral("Guten Tag"), QStringLiteral("Übersetze.\n\nText:")));
    }

private Q_SLOTS:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void anfrage()
    {
        m_server->antworte(200, R"({"candidates":[{"content":{"parts":[{"text":"Dzień dobry"}]}}]})");
        QCOMPARE(umschreiben().value(), QStringLiteral("Dzień dobry"));
        const auto& a = m_server->anfragen().first();
        QCOMPARE(a.methode, QByteArray("POST"));
        QCOMPARE(a.pfad, QByteArray("/v1beta/models/gemini-3.8-flash:generateContent"));
        QCOMPARE(a.headerWert("x-goog-api-key"), QByteArray("AIza-geheim"));
        QCOMPARE(a.headerWert("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(a.body,
            QByteArray(R"({"contents":[{"parts":[{"text":"Guten Tag"}],"role":"user"}],)"
                       R"("generationConfig":{"temperature":0.2,"thinkingConfig":{"thinkingLevel":"low"}},)"
                       R"("systemInstruction":{"parts":[{"text":"Übersetze.\n\nText:"}]}})"));
    }

    void antworten_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ergebnis"); // text, or the error's description
        const QString leer = QStringLiteral("Gemini-Fehler: Leere Antwort");
        const QString kaputt = QStringLiteral("Die Antwort von Gemini war nicht lesbar.");
        QTest::newRow("thought, then text")
            << 200
            << QByteArray(
                   R"({"candidates":[{"content":{"parts":[{"text":"Ich denke…","thought":true},{"text":"Hallo"}]}}]})")
            << QStringLiteral("Hallo");
        QTest::newRow("parts joined without separator")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"Hal"},{"text":"lo"}]}}]})")
            << QStringLiteral("Hallo");
        QTest::newRow("thought false counts")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":" Hallo ","thought":false}]}}]})")
            << QStringLiteral("Hallo");
        QTest::newRow("only the first candidate")
            << 200 << QByteArray(R"({"candidates":[{"finishReason":"SAFETY"},{"content":{"parts":[{"text":"B"}]}}]})")
            << leer;
        QTest::newRow("no candidates") << 200 << QByteArray(R"({"candidates":[]})") << leer;
        QTest::newRow("candidates null") << 200 << QByteArray(R"({"candidates":null})") << leer;
        QTest::newRow("only thoughts") << 200
                                       << QByteArray(
                                              R"({"candidates":[{"content":{"parts":[{"text":"x","thought":true}]}}]})")
                                       << leer;
        QTest::newRow("only blanks") << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":" \n"}]}}]})")
                                     << leer;
        QTest::newRow("part without text")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{}]}}]})") << leer;
        QTest::newRow("thought a string")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"x","thought":"ja"}]}}]})") << kaputt;
        QTest::newRow("parts an object") << 200 << QByteArray(R"({"candidates":[{"content":{"parts":{}}}]})") << kaputt;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << kaputt;
        const QByteArray fehler400
            = R"({"error":{"code":400,"message":"API key not valid.","status":"INVALID_ARGUMENT"}})";
        QTest::newRow("400") << 400 << fehler400 << QStringLiteral("Gemini-Fehler: ") + QString::fromUtf8(fehler400);
        QTest::newRow("503 not UTF-8") << 503 << QByteArray("\xff") << QStringLiteral("Gemini-Fehler: HTTP-Fehler");
    }
    void antworten()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, ergebnis);
        m_server->antworte(status, body);
        const auto e = umschreiben();
        QCOMPARE(e ? *e : e.error().errorDescription(), ergebnis);
    }
};

QTEST_GUILESS_MAIN(TestGeminiRewriter)
#include "tst_geminirewriter.moc"
