/*
 * Checks the upload of a recording by sending it to a small HTTP server run by the test. Replies
 * are queued with antworte() before the request goes out; afterwards the recorded requests are
 * compared, down to the single byte of the multipart body. The recording comes from a file written
 * by wav(), or from a reader function passed to OpenAIWhisper, which then decides on the bytes,
 * the type and the file name. The outcome is the trimmed text or an error whose description is
 * compared.
 */
#include "TestHttpServer.h"
#include "recognition/OpenAIWhisper.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestOpenAIWhisper : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;
    // Shared by all tests of the class, while the server is a new one for each. Each OpenAIWhisper
    // holds a pointer to it.
    QNetworkAccessManager m_netz;
    std::unique_ptr<TestHttpServer> m_server;

    // Writes the recording under the same name each time, so a second call replaces the first
    // file. A groesse of zero or more sets the length afterwards: "RIFF" with 26,214,400 becomes a
    // file of that size, filled up with zeros. An empty path means that the file could not be
    // opened.
    QString wav(const QByteArray& inhalt, qint64 groesse = -1)
    {
        const QString pfad = m_ordner.filePath(QStringLiteral("aufnahme.wav"));
        QFile datei(pfad);
        if (!datei.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        datei.write(inhalt);
        if (groesse >= 0)
            datei.resize(groesse);
        return pfad;
    }

    // The default prompt has blanks and a line break around it, so that the request shows whether
    // they are trimmed. The server's address is read at the moment of the call, so init() must
    // have run.
    OpenAIWhisper whisper(const QString& prompt = QStringLiteral("  Zarge, Laibung \n"))
    {
        return OpenAIWhisper(QStringLiteral("sk-geheim"), QStringLiteral("gpt-4o-transcribe"), QStringLiteral("de"),
            prompt, HttpDienst {&m_netz, m_server->basis()});
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so the recorded requests start at index 0
    // and no queued reply is left from before.
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void anfrageByteFuerByte()
    {
        // The blanks and the line break around the text are there to be trimmed from the result.
        m_server->antworte(200, R"({"text":"  Die Zarge ist schief.\n"})");
        // The length is given because the bytes contain a zero, at which a plain string would end
        // after "RIFF"; the 12 also count the closing zero. The line break and the two dashes look
        // like the start of a boundary and must still arrive unchanged.
        const QByteArray riff("RIFF\x00\x01\r\n--x", 12);
        QCOMPARE(QCoro::waitFor(whisper().transcribe(wav(riff))).value(), QStringLiteral("Die Zarge ist schief."));

        const auto& a = m_server->anfragen().first();
        QCOMPARE(a.methode, QByteArray("POST"));
        QCOMPARE(a.pfad, QByteArray("/v1/audio/transcriptions"));
        QCOMPARE(a.headerWert("authorization"), QByteArray("Bearer sk-geheim"));
        // The boundary differs with each request, so its form is checked here and the value is
        // captured to build the expected body from it.
        const QRegularExpressionMatch typ = QRegularExpression(
            QStringLiteral("^multipart/form-data; "
                           "boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"))
                                                .match(QString::fromLatin1(a.headerWert("content-type")));
        QVERIFY2(typ.hasMatch(), a.headerWert("content-type").constData());
        const QByteArray b = typ.captured(1).toLatin1();
        // The order of the fields is part of the comparison. A part begins with two dashes and the
        // boundary; the very last line has two more dashes behind it, which ends the body.
        const QByteArray erwartet = "--" + b
            + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngpt-4o-transcribe\r\n"
              "--"
            + b
            + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nde\r\n"
              "--"
            + b
            + "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n"
              "--"
            + b
            + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nZarge, Laibung\r\n"
              "--"
            + b
            + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
              "Content-Type: audio/wav\r\n\r\n"
            + riff + "\r\n--" + b + "--\r\n";
        QCOMPARE(a.body, erwartet);
    }

    // A server of the user's own, asked without a key: no sign-in header at all.
    void ohneSchluesselKeineAnmeldung()
    {
        m_server->antworte(200, R"({"text":"Hallo"})");
        const OpenAIWhisper ohne(QString(), QStringLiteral("whisper-1"), QStringLiteral("de"), QString(),
            HttpDienst {&m_netz, m_server->basis()});
        QCOMPARE(QCoro::waitFor(ohne.transcribe(wav("RIFF"))).value(), QStringLiteral("Hallo"));
        const auto& a = m_server->anfragen().first();
        // The header must be missing altogether; one with an empty key in it would also fail here.
        QVERIFY2(!a.headerNamen().contains(QStringLiteral("authorization")), qPrintable(a.headerNamen().join(u',')));
        QVERIFY(a.headerWert("content-type").startsWith("multipart/form-data; boundary="));
    }

    // A prompt of nothing but blanks and line breaks counts as none, and its part is left out.
    // body() is called directly with a fixed boundary, so no request is needed.
    void leererPromptFehlt()
    {
        const QByteArray boundary = "Boundary-X";
        const QByteArray mit = whisper(QStringLiteral("Wort")).body(boundary, "W");
        const QByteArray ohne = whisper(QStringLiteral(" \n \n")).body(boundary, "W");
        QVERIFY(mit.contains("name=\"prompt\""));
        QVERIFY(!ohne.contains("name=\"prompt\""));
        // Four parts remain: model, language, response_format and file. The closing boundary is
        // not counted, since two dashes follow it instead of a line break.
        QCOMPARE(ohne.count("--Boundary-X\r\n"), 4);
    }

    // Both requests send the same file with the same settings, so a difference in the content type
    // can only come from the boundary.
    void grenzeJedesMalNeu()
    {
        m_server->antworte(200, R"({"text":"a"})");
        m_server->antworte(200, R"({"text":"b"})");
        const QString datei = wav("RIFF");
        QVERIFY(QCoro::waitFor(whisper().transcribe(datei)));
        QVERIFY(QCoro::waitFor(whisper().transcribe(datei)));
        QCOMPARE(m_server->anfragen().size(), 2);
        QVERIFY(
            m_server->anfragen()[0].headerWert("content-type") != m_server->anfragen()[1].headerWert("content-type"));
    }

    // The limit is 25 × 1024 × 1024 = 26,214,400 bytes, and a file of exactly that size still goes
    // up. It applies to the recording alone: the multipart body around it is larger and is sent
    // all the same.
    void groessenGrenze_data()
    {
        QTest::addColumn<qint64>("groesse");
        QTest::addColumn<bool>("gesendet");
        QTest::newRow("exactly 25 MiB") << qint64(26'214'400) << true;
        QTest::newRow("one byte more") << qint64(26'214'401) << false;
    }
    void groessenGrenze()
    {
        QFETCH(qint64, groesse);
        QFETCH(bool, gesendet);
        m_server->antworte(200, R"({"text":"lang"})");
        const auto e = QCoro::waitFor(whisper().transcribe(wav("RIFF", groesse)));
        // A recording that is too long is refused before anything is sent, so the queued reply
        // stays unused.
        QCOMPARE(m_server->anfragen().size(), gesendet ? 1 : 0);
        if (gesendet)
            QCOMPARE(e.value(), QStringLiteral("lang"));
        else
            QCOMPARE(e.error().errorDescription(),
                QStringLiteral(
                    "OpenAI-Fehler: Aufnahme zu lang für OpenAI (max. 25 MB) – bitte in Abschnitten diktieren"));
    }

    // A failed status puts the body of the reply behind the prefix as it came; if it is not valid
    // UTF-8, "unbekannt" stands there. A reply with status 200 still needs a "text" that is a
    // string: the number 1 is not turned into one.
    void fehler_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("beschreibung");
        const QByteArray fehler401 = R"({"error":{"message":"Incorrect API key provided","code":"invalid_api_key"}})";
        QTest::newRow("401") << 401 << fehler401 << QStringLiteral("OpenAI-Fehler: ") + QString::fromUtf8(fehler401);
        QTest::newRow("500 not UTF-8") << 500 << QByteArray("\xfe") << QStringLiteral("OpenAI-Fehler: unbekannt");
        QTest::newRow("no text") << 200 << QByteArray(R"({"txt":"a"})")
                                 << QStringLiteral("Die Antwort von OpenAI enthielt keinen Text.");
        QTest::newRow("text a number") << 200 << QByteArray(R"({"text":1})")
                                       << QStringLiteral("Die Antwort von OpenAI enthielt keinen Text.");
    }
    void fehler()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, beschreibung);
        m_server->antworte(status, body);
        QCOMPARE(QCoro::waitFor(whisper().transcribe(wav("RIFF"))).error().errorDescription(), beschreibung);
    }

    // What the reader gives is what goes up, in the same multipart layout; it runs on a worker
    // thread, and its verdicts are the upload's.
    void leserBestimmtDieBytes_data()
    {
        QTest::addColumn<bool>("zuGross");
        QTest::addColumn<QString>("fehler");
        QTest::addColumn<QString>("ergebnis");
        QTest::newRow("read") << false << QString() << QStringLiteral("klein");
        QTest::newRow("too large") << true << QString()
                                   << QStringLiteral(
                                          "OpenAI-Fehler: Aufnahme zu lang für OpenAI (max. 25 MB) – bitte in "
                                          "Abschnitten diktieren");
        QTest::newRow("error") << false << QStringLiteral("Die Aufnahme x ließ sich nicht lesen: kaputt")
                               << QStringLiteral("Die Aufnahme x ließ sich nicht lesen: kaputt");
    }
    void leserBestimmtDieBytes()
    {
        QFETCH(bool, zuGross);
        QFETCH(QString, fehler);
        QFETCH(QString, ergebnis);
        m_server->antworte(200, R"({"text":"klein"})");
        // The reader fills these three on its worker thread. They are read after waitFor() has
        // returned, when the reader is done.
        QThread* faden = nullptr;
        QString gelesen;
        qint64 grenze = 0;
        const OpenAIWhisper w(QStringLiteral("sk-geheim"), QStringLiteral("whisper-1"), QStringLiteral("de"), QString(),
            HttpDienst {&m_netz, m_server->basis()}, [&](const QString& pfad, qint64 hoechstens) {
                faden = QThread::currentThread();
                gelesen = pfad;
                grenze = hoechstens;
                // Type and file name stay at their defaults, which the body further down shows to
                // be audio/wav and audio.wav.
                OpenAIWhisper::UploadDaten d;
                d.zuGross = zuGross;
                // The bytes are set only when there is neither an error nor an excess of size, so
                // the two failing rows hand over no data.
                if (!fehler.isEmpty())
                    d.fehler = Fehler(fehler);
                else if (!zuGross)
                    d.daten = QByteArray("RIFF-umgewandelt");
                return d;
            });
        // No such file is created: the path just goes to the reader, which does all the reading.
        const auto e = QCoro::waitFor(w.transcribe(QStringLiteral("/pfad/aufnahme.wav")));
        QCOMPARE(e ? *e : e.error().errorDescription(), ergebnis);
        QCOMPARE(gelesen, QStringLiteral("/pfad/aufnahme.wav"));
        // The reader is told the limit, so it can report an excess itself through zuGross.
        QCOMPARE(grenze, OpenAIWhisper::maxBytes);
        // A null pointer would mean that the reader was not called. The thread may be gone by now,
        // so the pointer is only compared.
        QVERIFY(faden && faden != QThread::currentThread());
        // An error or an excess reported by the reader ends the matter without a request.
        QCOMPARE(m_server->anfragen().size(), e ? 1 : 0);
        if (e) {
            const QByteArray& body = m_server->anfragen()[0].body;
            QVERIFY(body.contains("name=\"file\"; filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n"
                                  "RIFF-umgewandelt\r\n--"));
        }
    }

    // Ogg Opus goes up named and typed as such.
    void opusAlsOgg()
    {
        m_server->antworte(200, R"({"text":"klein"})");
        const OpenAIWhisper w(QStringLiteral("sk-geheim"), QStringLiteral("whisper-1"), QStringLiteral("de"), QString(),
            HttpDienst {&m_netz, m_server->basis()}, [](const QString&, qint64) {
                // The values in order are the bytes, zuGross, the error, the content type and the
                // file name; the last two replace the WAV defaults.
                return OpenAIWhisper::UploadDaten {
                    QByteArray("OggS-kodiert"), false, std::nullopt, QByteArray("audio/ogg"), QByteArray("audio.ogg")};
            });
        QVERIFY(QCoro::waitFor(w.transcribe(QStringLiteral("/pfad/aufnahme.wav"))));
        QVERIFY(m_server->anfragen()[0].body.contains(
            "name=\"file\"; filename=\"audio.ogg\"\r\nContent-Type: audio/ogg\r\n\r\nOggS-kodiert\r\n--"));
    }

    // A recording that cannot be opened gives an error about the file and no request. No reply is
    // queued, since none should be needed.
    void dateiFehlt()
    {
        const auto e = QCoro::waitFor(whisper().transcribe(m_ordner.filePath(QStringLiteral("weg.wav"))));
        QVERIFY(e.error().errorDescription().startsWith(QStringLiteral("Die Aufnahme ")));
        QCOMPARE(m_server->anfragen().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOpenAIWhisper)
#include "tst_openaiwhisper.moc"
