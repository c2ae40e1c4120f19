// A German meeting, for which this computer has no speech model, recognised through a local
// stand-in of the transcription service: the real reading, cutting at pauses, Ogg Opus
// encoding and HTTP. Three minutes of speech go up in two parts; the second fails once and
// is sent again on its own.
#include "BesprechungsFakes.h"
#include "EngineFakes.h"
#include "TestHttpServer.h"
#include "app/LinuxEngineFabrik.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "meeting/Besprechung.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "recognition/GeraeteErkennung.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace std::chrono_literals;
using Art = BesprechungsPhase::Art;

class TestBesprechungsDienst : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;
    PulseAudioSystem m_audio;

    // The seconds of the Ogg Opus file in a request's body.
    std::optional<double> sekunden(const TestHttpServer::Anfrage& anfrage)
    {
        const QByteArray kopf = "Content-Type: audio/ogg\r\n\r\n";
        const qsizetype anfang = anfrage.body.indexOf(kopf);
        const qsizetype ende = anfrage.body.lastIndexOf("\r\n--");
        if (anfang < 0 || ende < anfang)
            return std::nullopt;
        const QString pfad = m_ordner.filePath(QStringLiteral("teil.ogg"));
        QFile f(pfad);
        const QByteArray ogg = anfrage.body.mid(anfang + kopf.size(), ende - anfang - kopf.size());
        if (!f.open(QIODevice::WriteOnly) || f.write(ogg) != ogg.size())
            return std::nullopt;
        f.close();
        const auto gelesen = m_audio.dateiZumLesen(pfad);
        if (!gelesen)
            return std::nullopt;
        qint64 frames = 0;
        for (AudioBuffer stueck; (stueck = (*gelesen)->naechstes()).frames > 0;)
            frames += stueck.frames;
        return double(frames) / (*gelesen)->format().sampleRate;
    }

private Q_SLOTS:
    void zweiTeileUndEineWiederholung()
    {
        // One spoken sentence (no pause inside) and a second of silence, 36 times: the pauses
        // are known.
        const QString satz = m_ordner.filePath(QStringLiteral("satz.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-v"), QStringLiteral("de"), QStringLiteral("-w"), satz,
                         QStringLiteral("Wir besprechen heute die neuen Fenster für das Bad im ersten Stock")}),
            0);
        QProcess soxi;
        soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), satz});
        QVERIFY(soxi.waitForFinished());
        const double sprechzeit = soxi.readAllStandardOutput().trimmed().toDouble();
        QVERIFY(sprechzeit > 2 && sprechzeit < 8);
        const double periode = sprechzeit + 1;

        QTemporaryDir ablage;
        EngineMitFakes welt;
        welt.settings->setLanguage(QStringLiteral("de"));
        welt.settings->setBesprechungUeberOpenAI(true);
        TestHttpServer dienst;
        welt.settings->setOpenaiEndpoint(dienst.basis().toString());
        welt.settings->setKomprimiertHochladen(true);
        welt.geheimnisse->setItem(SchluesselbundDienst::openai, "sk-test");
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
        QNetworkAccessManager netz;
        // Parts of at most 100 s, so that three minutes need two.
        LinuxEngineFabrik fabrik(netz, erkennung, m_audio, *welt.settings, {OpenAIWhisper::maxBytes, 100s});
        QVERIFY(!fabrik.modellVorhanden(QStringLiteral("de")));
        FakeOberflaeche oberflaeche;
        FakeKi ki;
        const QString aufnahmen = ablage.filePath(QStringLiteral("aufnahmen"));
        Besprechung besprechung(
            *welt.recorder, fabrik, *welt.settings, *welt.schluesselbund,
            [&ki](QString text, Mode mode, QString prompt) { return ki.umschreiben(text, mode, prompt); }, oberflaeche,
            BesprechungsAblage {ablage.filePath(QStringLiteral("besprechungen")), {aufnahmen}});

        QStringList phasen;
        connect(&besprechung, &Besprechung::phaseChanged, this, [&] { phasen << besprechung.phase().text; });
        besprechung.startenMitRueckfrage();
        QTRY_COMPARE(besprechung.phase().art, Art::laeuft);
        QCOMPARE(oberflaeche.gefragtMit, QStringList {QStringLiteral("deinen Transkriptionsdienst (127.0.0.1)")});
        // The meeting as the recorder writes it: 48 kHz mono, 16 bit.
        const QString aufnahme = welt.recorder->letzteDatei;
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                     {satz, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-b"), QStringLiteral("16"),
                         aufnahme, QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1"),
                         QStringLiteral("repeat"), QStringLiteral("35")}),
            0);

        dienst.antworte(200, R"({"text":"Erster Teil."})");
        dienst.antworte(503, R"({"error":{"message":"Der Dienst ist überlastet"}})");
        besprechung.beenden();
        QTRY_COMPARE_WITH_TIMEOUT(besprechung.phase().art, Art::fehler, 60000);
        QVERIFY2(
            besprechung.phase().text.contains(QStringLiteral("Teil 2 von 2")), qPrintable(besprechung.phase().text));
        QVERIFY(besprechung.wiederholbar());
        QCOMPARE(dienst.anfragen().size(), 2);
        // The first part's share of the meeting, as the progress.
        const QStringList fortschritt
            = phasen.filter(QRegularExpression(QStringLiteral("^Text wird erkannt… \\d+ %$")));
        QCOMPARE(fortschritt.size(), 1);
        const int prozent = fortschritt.first().section(QLatin1Char(' '), 3, 3).toInt();
        QVERIFY2(prozent > 40 && prozent < 60, qPrintable(fortschritt.first()));
        // Nothing is saved yet; the recording is kept where the user finds it.
        QVERIFY(ki.aufrufe.isEmpty());
        QCOMPARE(QDir(aufnahmen).entryList({QStringLiteral("*.wav")}, QDir::Files).size(), 1);

        double bisher = 0;
        for (const TestHttpServer::Anfrage& anfrage : dienst.anfragen()) {
            QCOMPARE(anfrage.headerWert("Authorization"), QByteArray("Bearer sk-test"));
            QVERIFY(anfrage.body.contains("name=\"language\"\r\n\r\nde\r\n"));
            const std::optional<double> teil = sekunden(anfrage);
            QVERIFY(teil);
            QVERIFY2(*teil <= 100.05, qPrintable(QString::number(*teil)));
            bisher += *teil;
        }
        QVERIFY2(std::abs(bisher - 36 * periode) < 0.2, qPrintable(QString::number(bisher)));
        // The first part ends in a pause, past the speech of its last sentence.
        const double schnitt = *sekunden(dienst.anfragen().first());
        const double imSatz = std::fmod(schnitt, periode);
        QVERIFY2(imSatz > sprechzeit - 0.1,
            qPrintable(QStringLiteral("%1 s, %2 s into its sentence").arg(schnitt).arg(imSatz)));

        dienst.antworte(200, R"({"text":"Zweiter Teil."})");
        besprechung.erkennungWiederholen();
        QTRY_COMPARE_WITH_TIMEOUT(besprechung.phase().art, Art::fertig, 60000);
        // Only the part that failed went again.
        QCOMPARE(dienst.anfragen().size(), 3);
        QCOMPARE(sekunden(dienst.anfragen().last()), sekunden(dienst.anfragen().at(1)));
        QFile datei(besprechung.phase().datei);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(datei.readAll()).contains(QStringLiteral("Erster Teil.\n\nZweiter Teil.")),
            qPrintable(besprechung.phase().datei));
        QCOMPARE(std::get<0>(ki.aufrufe.value(0)), QStringLiteral("Erster Teil.\n\nZweiter Teil."));
        // The audio of a saved meeting is not kept.
        QVERIFY(QDir(aufnahmen).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty());
        QVERIFY(!besprechung.wiederholbar());
    }
};

QTEST_MAIN(TestBesprechungsDienst)
#include "tst_besprechungsdienst.moc"
