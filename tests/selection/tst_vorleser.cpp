// The speech synthesis client against a local server that speaks Gemini's protocol, and
// the WAV files it makes.
#include "TestHttpServer.h"
#include "core/Text.h"
#include "selection/Vorleser.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>
#include <QtEndian>

class TestVorleser : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_netz;
    std::unique_ptr<TestHttpServer> m_server;

    std::expected<WavDatei, Fehler> sprechen(const QString& text = QStringLiteral("Guten Tag"))
    {
        return QCoro::waitFor(Vorleser::sprechen(text, QStringLiteral("AIza-geheim"), Vorleser::model, Vorleser::stimme,
            HttpDienst {&m_netz, m_server->basis()}));
    }
    static quint32 u32(const QByteArray& b, int stelle) { return qFromLittleEndian<quint32>(b.constData() + stelle); }
    static quint16 u16(const QByteArray& b, int stelle) { return qFromLittleEndian<quint16>(b.constData() + stelle); }

private Q_SLOTS:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void anfrage()
    {
        m_server->antworte(200, R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"AAEC"}}]}}]})");
        const auto wav = sprechen(QStringLiteral("Die Zarge „sitzt“."));
        QVERIFY(wav);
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
        QTest::newRow("Text, dann Audio") << 200
                                          << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"Hier:"},)"
                                                        R"({"inlineData":{"mimeType":"audio/L16","data":"AQI="}}]}}]})")
                                          << QByteArray("\x01\x02", 2) << QString();
        QTest::newRow("nur das erste Audio")
            << 200
            << QByteArray(R"({"candidates":[{"content":{"parts":[)"
                          R"({"inlineData":{"data":"AQ=="}},{"inlineData":{"data":"Ag=="}}]}}]})")
            << QByteArray("\x01", 1) << QString();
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
        QTest::newRow("inlineData ohne data")
            << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"audio/L16"}}]}}]})")
            << QByteArray() << kaputt;
        QTest::newRow("kein JSON") << 200 << QByteArray("<html>") << QByteArray() << kaputt;
        QTest::newRow("Status 429") << 429 << QByteArray("Kontingent erschöpft") << QByteArray()
                                    << QStringLiteral("Gemini-Fehler: Kontingent erschöpft");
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
        if (pcm.isNull()) {
            QVERIFY(!wav);
            QCOMPARE(wav.error().errorDescription(), fehler);
        } else {
            QVERIFY2(wav, qPrintable(wav ? QString() : wav.error().errorDescription()));
            QCOMPARE(wav->daten, Vorleser::wav(pcm, 24000));
        }
    }

    // Parts by user-perceived characters: lengths of the parts for a text.
    void zerlegen_data()
    {
        // A sentence of exactly n characters, ending in ". ".
        const auto satz = [](int n) -> QString {
            return QStringLiteral("A") + QString(n - 3, QLatin1Char('a')) + QStringLiteral(". ");
        };
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("laengen");
        QTest::newRow("drei kurze Sätze, ein Teil") << satz(80) + satz(70) + satz(50) << QList<qsizetype> {200};
        QTest::newRow("erster Teil höchstens 250") << satz(200) + satz(100) << QList<qsizetype> {200, 100};
        QTest::newRow("danach bis 1200") << satz(240) + satz(230) + satz(230) + satz(230) + satz(230) + satz(230)
                + satz(100) << QList<qsizetype> {240, 1150, 100};
        QTest::newRow("ein Wort von 3000 Zeichen")
            << QString(3000, QLatin1Char('x')) << QList<qsizetype> {250, 1200, 1200, 351};
        QTest::newRow("nur Leerraum") << QStringLiteral("  \n\t \n") << QList<qsizetype> {};
        QTest::newRow("leer") << QString() << QList<qsizetype> {};
        QString daumen;
        for (int i = 0; i < 260; ++i)
            daumen += QStringLiteral("👍🏽");
        QTest::newRow("Zeichen, nicht Code-Einheiten") << daumen << QList<qsizetype> {250, 11};
    }
    void zerlegen()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, laengen);
        QList<qsizetype> ist;
        for (const QString& teil : Vorleser::zerlegen(text))
            ist << Text::zeichenAnzahl(teil);
        QCOMPARE(ist, laengen);
    }

    // A sentence longer than 250 characters made of words: the first part ends at a word,
    // each word carried with one space; nothing is lost.
    void langerSatzAnWortgrenzen()
    {
        QStringList woerter;
        for (int i = 0; i < 60; ++i)
            woerter << QStringLiteral("Wort%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString satz = woerter.join(QLatin1Char(' ')); // 60 × 6 + 59 = 419 characters
        const QStringList teile = Vorleser::zerlegen(satz);
        QCOMPARE(teile.size(), 2);
        QVERIFY(Text::zeichenAnzahl(teile[0]) <= 250);
        QVERIFY(teile[0].endsWith(QStringLiteral(" ")));
        QVERIFY(teile[0].startsWith(QStringLiteral("Wort00 Wort01 ")));
        QCOMPARE(QString(teile.join(QString())).trimmed(), satz);
    }

    void wav_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<quint32>("rate");
        QTest::newRow("eine Sekunde bei 24000 Hz") << 48000 << 24000u;
        QTest::newRow("leer") << 0 << 24000u;
        QTest::newRow("ungerade Bytezahl") << 3 << 16000u;
    }
    void wav()
    {
        QFETCH(int, bytes);
        QFETCH(quint32, rate);
        QByteArray pcm(bytes, Qt::Uninitialized);
        for (int i = 0; i < bytes; ++i)
            pcm[i] = char(i * 7);
        const QByteArray datei = Vorleser::wav(pcm, rate);
        QCOMPARE(datei.size(), 44 + bytes);
        QCOMPARE(datei.left(4), QByteArray("RIFF"));
        QCOMPARE(u32(datei, 4), quint32(bytes + 36));
        QCOMPARE(datei.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(datei, 16), 16u);
        QCOMPARE(u16(datei, 20), quint16(1));
        QCOMPARE(u16(datei, 22), quint16(1));
        QCOMPARE(u32(datei, 24), rate);
        QCOMPARE(u32(datei, 28), rate * 2);
        QCOMPARE(u16(datei, 32), quint16(2));
        QCOMPARE(u16(datei, 34), quint16(16));
        QCOMPARE(datei.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(datei, 40), quint32(bytes));
        QCOMPARE(datei.mid(44), pcm);
    }
};

QTEST_GUILESS_MAIN(TestVorleser)
#include "tst_vorleser.moc"
