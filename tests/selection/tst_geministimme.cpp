// The speech synthesis client against a local server that speaks Gemini's protocol.
#include "TestHttpServer.h"
#include "selection/GeminiStimme.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>

// Makes one synthesis per test or data row with a fixed key and the client's own model and voice,
// then checks the recorded request or the WAV data.
class TestGeminiStimme : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_netz;
    std::unique_ptr<TestHttpServer> m_server;

    // The temporary HttpDienst lives until the end of the whole expression, which includes the
    // wait, so it is still there while the coroutine runs.
    std::expected<WavDatei, Fehler> sprechen(const QString& text = QStringLiteral("Guten Tag"))
    {
        return QCoro::waitFor(GeminiStimme::sprechen(text, QStringLiteral("AIza-geheim"), GeminiStimme::model,
            GeminiStimme::stimme, HttpDienst {&m_netz, m_server->basis()}));
    }

private Q_SLOTS:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void anfrage()
    {
        // "AAEC" is the Base64 of the three bytes 00 01 02.
        m_server->antworte(200, R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"AAEC"}}]}}]})");
        const auto wav = sprechen(QStringLiteral("Die Zarge „sitzt“."));
        QVERIFY(wav);
        // The samples follow a WAV header of 44 bytes. The length is given because the data starts
        // with a zero byte, where a plain C string would end.
        QCOMPARE(wav->daten.mid(44), QByteArray("\x00\x01\x02", 3));
        const auto& a = m_server->anfragen().first();
        QCOMPARE(a.methode, QByteArray("POST"));
        QCOMPARE(a.pfad, QByteArray("/v1beta/models/gemini-3.8-flash-tts:generateContent"));
        QCOMPARE(a.headerWert("x-goog-api-key"), QByteArray("AIza-geheim"));
        QCOMPARE(a.headerWert("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(a.body,
            QByteArray(R"({"contents":[{"parts":[{"text":"Die Zarge „sitzt“."}]}],)"
                       R"("generationConfig":{"responseModalities":["AUDIO"],)"
                       R"("speechConfig":{"voiceConfig":{"prebuiltVoiceConfig":{"voiceName":"Kore"}}}}})"));
    }

    void antworten_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("pcm"); // null: the error below
        QTest::addColumn<QString>("fehler");
        const QString keine = QStringLiteral("Gemini-Fehler: Keine Audiodaten");
        const QString kaputt = QStringLiteral("Die Antwort von Gemini war nicht lesbar.");
        // A part without audio is passed over, not taken for a failure; "AQI=" decodes to 01 02.
        QTest::newRow("Text, dann Audio") << 200
                                          << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"Hier:"},)"
                                                        R"({"inlineData":{"mimeType":"audio/L16","data":"AQI="}}]}}]})")
                                          << QByteArray("\x01\x02", 2) << QString();
        // "AQ==" is the byte 01 and "Ag==" the byte 02. Only the first may arrive; the two are not
        // joined.
        QTest::newRow("nur das erste Audio")
            << 200
            << QByteArray(R"({"candidates":[{"content":{"parts":[)"
                          R"({"inlineData":{"data":"AQ=="}},{"inlineData":{"data":"Ag=="}}]}}]})")
            << QByteArray("\x01", 1) << QString();
        // In the raw string \n is a JSON escape, so the answer itself is valid JSON. The decoded
        // string then holds a real line break, which the Base64 decoding does not accept.
        QTest::newRow("Zeilenumbruch im Base64")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"AAEC\nAwQF"}}]}}]})")
            << QByteArray() << keine;
        QTest::newRow("kein Base64")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"A*B="}}]}}]})")
            << QByteArray() << keine;
        QTest::newRow("leeres Audio") << 200
                                      << QByteArray(
                                             R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":""}}]}}]})")
                                      << QByteArray() << keine;
        QTest::newRow("nur Text") << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"Nein"}]}}]})")
                                  << QByteArray() << keine;
        QTest::newRow("keine Kandidaten") << 200 << QByteArray(R"({})") << QByteArray() << keine;
        // An inlineData without data breaks the expected form and is unreadable, whereas an answer
        // with no inlineData at all, as above, is readable but has no audio.
        QTest::newRow("inlineData ohne data")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"audio/L16"}}]}}]})")
            << QByteArray() << kaputt;
        QTest::newRow("kein JSON") << 200 << QByteArray("<html>") << QByteArray() << kaputt;
        QTest::newRow("Status 429") << 429 << QByteArray("Kontingent erschöpft") << QByteArray()
                                    << QStringLiteral("Gemini-Fehler: Kontingent erschöpft");
        // The byte FF does not occur in UTF-8, so a general text replaces the body that the 429
        // row quotes.
        QTest::newRow("Status 500, kein UTF-8")
            << 500 << QByteArray("\xff\xfe") << QByteArray() << QStringLiteral("Gemini-Fehler: HTTP-Fehler");
    }
    void antworten()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, pcm);
        QFETCH(QString, fehler);
        m_server->antworte(status, body);
        const auto wav = sprechen();
        // A null array, not merely an empty one, marks the rows that expect an error.
        if (pcm.isNull()) {
            QVERIFY(!wav);
            QCOMPARE(wav.error().errorDescription(), fehler);
        } else {
            // error() may be read only when there is no WAV, hence the condition inside the
            // message.
            QVERIFY2(wav, qPrintable(wav ? QString() : wav.error().errorDescription()));
            // The whole file is compared, header included, which also fixes the rate of 24000
            // samples per second.
            QCOMPARE(wav->daten, wavAusPcm16(pcm, 24000));
        }
    }
};

QTEST_GUILESS_MAIN(TestGeminiStimme)
#include "tst_geministimme.moc"
