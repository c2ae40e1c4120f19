// Requests against a local server that misbehaves as real ones do: stalls, hangs up in the
// middle of an answer, fails, or sends far too much.
#include "LogMitschnitt.h"
#include "TestHttpServer.h"
#include "core/Http.h"
#include "recognition/OpenAIWhisper.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestHttp : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_netz;
    std::unique_ptr<TestHttpServer> m_server;

private Q_SLOTS:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void stoerungen_data()
    {
        QTest::addColumn<QString>("art");
        QTest::addColumn<int>("status"); // 0: failed
        QTest::addColumn<QString>("fehler");
        QTest::addColumn<bool>("keineVerbindung");
        QTest::newRow("hängt") << QStringLiteral("haengen") << 0
                               << QStringLiteral("Zeitüberschreitung bei der Anforderung.") << true;
        QTest::newRow("legt mitten in der Antwort auf")
            << QStringLiteral("abbrechen") << 0 << QStringLiteral("Der Server hat die Verbindung unerwartet beendet.")
            << true;
        QTest::newRow("500") << QStringLiteral("500") << 500 << QString() << false;
        QTest::newRow("10 MB Müll") << QStringLiteral("10MB") << 200 << QString() << false;
        QTest::newRow("10 MB Müll ohne Länge") << QStringLiteral("10MB ohne Länge") << 200 << QString() << false;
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
        if (art == QStringLiteral("haengen"))
            m_server->haengen();
        else if (art == QStringLiteral("abbrechen"))
            m_server->abbrechen("{\"text\":\"Die Zar", 4000);
        else if (art == QStringLiteral("500"))
            m_server->antworte(500, R"({"error":"intern"})");
        else
            m_server->fluten(art.startsWith(QStringLiteral("10MB")) ? 10000000 : 100000000,
                !art.endsWith(QStringLiteral("ohne Länge")));

        LogMitschnitt log;
        const auto antwort = QCoro::waitFor(Http::post(HttpDienst {&m_netz, m_server->basis(), 500ms},
            QStringLiteral("/v1/x"), {{"Content-Type", "application/json"}}, "{}"));
        if (status == 0) {
            QVERIFY(!antwort);
            QCOMPARE(antwort.error().errorDescription(), fehler);
            QCOMPARE(antwort.error().istKeineVerbindung(), keineVerbindung);
        } else {
            QVERIFY2(antwort, antwort ? "" : qPrintable(antwort.error().errorDescription()));
            QCOMPARE(antwort->status, status);
            if (art.startsWith(QStringLiteral("10MB")))
                QCOMPARE(antwort->body.size(), 10000000);
        }
        // Too much is cut off at the limit, what the server announces at once, the rest at the
        // read that passes it: the client never takes more than the limit plus that read.
        const QStringList abgebrochen = log.von(QStringLiteral("velodikt.netz"));
        if (art == QStringLiteral("100MB ohne Länge")) {
            QCOMPARE(abgebrochen.size(), 1);
            static const QRegularExpression zeile(
                QStringLiteral("^warning: Antwort nach (\\d+) Bytes abgebrochen \\(zuletzt (\\d+) Bytes\\)$"));
            const QRegularExpressionMatch treffer = zeile.match(abgebrochen.first());
            QVERIFY2(treffer.hasMatch(), qPrintable(abgebrochen.first()));
            const qint64 genommen = treffer.captured(1).toLongLong();
            const qint64 zuletzt = treffer.captured(2).toLongLong();
            QVERIFY(genommen > Http::maxAntwortBytes);
            QVERIFY2(genommen - zuletzt <= Http::maxAntwortBytes, qPrintable(abgebrochen.first()));
        } else {
            QCOMPARE(abgebrochen, QStringList());
        }
    }

    // Through a client: garbage is an unreadable answer with the client's own message.
    void muellBeimDienst()
    {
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

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
