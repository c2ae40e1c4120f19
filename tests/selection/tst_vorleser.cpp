// Reading aloud from the first key press to the last part heard: against a fake desktop
// and player, a local Gemini stand-in and a fake voice of this computer.
#include "EinstellungenMitFakes.h"
#include "LogMitschnitt.h"
#include "StilleAnzeigen.h"
#include "TestHttpServer.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/fake/FakeWiedergabe.h"
#include "selection/AuswahlLeser.h"
#include "selection/Vorleser.h"
#include "selection/Vorlesetext.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const QString kategorie = QStringLiteral("velodikt.vorlesen");

// A Gemini answer whose audio is `pcm`.
QByteArray audio(const QByteArray& pcm)
{
    // The reverse of gehoert(): what goes in here as `pcm` comes out there again if the part was
    // played.
    return QByteArray(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")") + pcm.toBase64()
        + QByteArray(R"("}}]}}]})");
}

// A sentence of `laenge` characters; sentences start with a capital, or none ends before.
QString satz(int laenge, QChar zeichen = QLatin1Char('A'))
{
    // The full stop and the blank count too: satz(200) is 198 letters and ". ". The length must be
    // at least 2.
    return QString(laenge - 2, zeichen) + QStringLiteral(". ");
}

ZwischenablageInhalt text(const QString& t)
{
    return {ZwischenablageItem {{QStringLiteral("text/plain"), t.toUtf8()}}};
}

// What a password manager puts on the clipboard.
ZwischenablageInhalt passwort(const QString& t)
{
    return {ZwischenablageItem {{QStringLiteral("text/plain"), t.toUtf8()}, {geheimTyp, "secret"}}};
}

} // namespace

// Follows a reading through its stages: take the selection or else the clipboard, split the text
// into parts, have each part spoken by Gemini or by the voice of this computer, and play one after
// the other. The fake player does not finish a part by itself; a test calls ende() to let the
// reading go on. Settings and secrets come from the second base class.
class TestVorleser : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_gemini;
    QNetworkAccessManager m_netz;
    std::unique_ptr<FakeDesktop> m_desktop;
    std::unique_ptr<AuswahlLeser> m_auswahl;
    // Kept across all tests like the tone counter and the fake voice, so init() clears what
    // earlier tests recorded or switched.
    FakeWiedergabe m_player;
    FakeSignalton m_signalton;
    MerkendeHinweise m_hinweise;
    FakeSprachsynthese m_geraet;
    std::unique_ptr<Vorleser> m_vorleser;

    static AuswahlLeserZeiten kurz()
    {
        AuswahlLeserZeiten z;
        z.modifierPause = 5ms;
        // Waited out where nothing is selected: the copy changes nothing.
        z.kopie = 300ms;
        return z;
    }

    // Without this call no application is in front and there is no accessible selection; the
    // reader then tries a copy.
    void markieren(const QString& auswahl)
    {
        m_desktop->setFokussiert(FokussierteAnwendung {4242, QStringLiteral("org.kde.kate")});
        m_desktop->setFokus(4242, 7);
        m_desktop->setAttribut(7, ElementAttribut::selectedText, auswahl);
    }
    // The parts' texts as the stand-in received them.
    QStringList angefragt() const
    {
        // One entry per request: where the JSON lacks the path, Qt yields an empty string, so an
        // odd request is not silently dropped.
        QStringList texte;
        for (const auto& a : m_gemini->anfragen())
            texte << QJsonDocument::fromJson(a.body)["contents"][0]["parts"][0]["text"].toString();
        return texte;
    }
    // Cuts the 44 bytes of WAV header off each file played. This fits Gemini's audio only; the
    // fake voice of this computer delivers bytes without a header.
    QByteArrayList gehoert() const
    {
        QByteArrayList pcm;
        for (const QByteArray& wav : m_player.gespielt)
            pcm << wav.mid(44);
        return pcm;
    }
    // Waits up to 5 s for the reading to end. It is also true at once when nothing is being read,
    // so a test has to start first.
    bool fertig()
    {
        return QTest::qWaitFor([&] { return !m_vorleser->liest(); }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        speicherFrisch();
        m_geheimnisse->setItem(QStringLiteral("velodikt-gemini"), "AIza-test");
        settingsMachen();
        m_gemini = std::make_unique<TestHttpServer>();
        // Sends the requests to the local server of this test.
        m_settings->setGeminiEndpoint(m_gemini->basis().toString());
        m_desktop = std::make_unique<FakeDesktop>();
        m_auswahl = std::make_unique<AuswahlLeser>(*m_desktop, kurz());
        m_player.gespielt.clear();
        m_player.gestoppt.clear();
        m_player.unspielbar.clear();
        m_player.startet = true;
        m_signalton.anzahl = 0;
        m_geraet.anfragen.clear();
        m_geraet.fehler.reset();
        m_vorleser = std::make_unique<Vorleser>(
            *m_auswahl, m_player, m_signalton, m_hinweise, *m_settings, *m_schluesselbund, m_netz, &m_geraet);
    }
    void cleanup()
    {
        // The reader of texts and the settings were handed to this object by reference, so it has
        // to go before them.
        m_vorleser.reset();
        m_auswahl.reset();
        einstellungenWeg();
    }

    void teileNacheinanderDerNaechsteVorab()
    {
        LogMitschnitt log;
        // 200 and 100 characters, both blanks included, give the 300 characters in 2 parts that
        // the log line names below.
        const QString erster = satz(200);
        const QString zweiter = satz(100, QLatin1Char('B'));
        markieren(erster + zweiter);
        // The server gives its answers in the order they were queued, so the first request gets
        // "eins" and the second "zwei".
        m_gemini->antworte(200, audio("eins"));
        m_gemini->antworte(200, audio("zwei"));
        m_vorleser->umschalten();
        QVERIFY(m_vorleser->liest());
        QTRY_COMPARE(gehoert(), QByteArrayList {"eins"});
        // While part 1 plays, part 2 is being made.
        QTRY_COMPARE(angefragt(), (QStringList {erster, zweiter}));
        // Part 2 has been requested, yet it is not played before ende() reports that part 1 is
        // over.
        QCOMPARE(m_player.gespielt.size(), 1);
        m_player.ende();
        QTRY_COMPARE(gehoert(), (QByteArrayList {"eins", "zwei"}));
        // The reading lasts until the last part has been heard, not just until it has been made.
        QVERIFY(m_vorleser->liest());
        m_player.ende();
        QVERIFY(fertig());
        QCOMPARE(m_signalton.anzahl, 0);
        QCOMPARE(log.von(kategorie), QStringList {QStringLiteral("info: Vorlesen: 300 Zeichen in 2 Teilen")});
        QVERIFY(m_desktop->gesendet.isEmpty()); // the selection came through the accessibility interface
    }

    void zweiterDruckStopptSofortUndBrichtDieAnfrageAb()
    {
        LogMitschnitt log;
        markieren(satz(200) + satz(100));
        m_gemini->antworte(200, audio("eins"));
        // The second request stays open, so the stop below comes while part 1 is playing and part
        // 2 is still awaited.
        m_gemini->haengen();
        m_vorleser->umschalten();
        QTRY_COMPARE(m_gemini->anfragen().size(), 2);
        QCOMPARE(gehoert(), QByteArrayList {"eins"});
        m_vorleser->umschalten();
        // The state changes within the call itself; the event loop has not run in between.
        QVERIFY(!m_vorleser->liest());
        QCOMPARE(m_player.gestoppt.size(), 1);
        QVERIFY(!m_player.laufend);
        // The hanging request was given up: nothing more comes, nothing is said.
        QTest::qWait(50);
        QCOMPARE(m_player.gespielt.size(), 1);
        QCOMPARE(m_signalton.anzahl, 0);
        // Giving up a request on the user's wish is no failure: neither a tone nor a critical log
        // entry.
        QCOMPARE(log.von(kategorie).filter(QStringLiteral("critical")), QStringList());
    }

    void stopWaehrendDerErstenAnfrage()
    {
        LogMitschnitt log;
        markieren(QStringLiteral("Kurz."));
        // The only request gets no answer, so the stop comes before there is anything to play.
        m_gemini->haengen();
        m_vorleser->umschalten();
        QTRY_COMPARE(m_gemini->anfragen().size(), 1);
        m_vorleser->umschalten();
        QVERIFY(!m_vorleser->liest());
        QVERIFY(m_player.gespielt.isEmpty());
        QCOMPARE(m_signalton.anzahl, 0);
        QCOMPARE(log.von(kategorie).filter(QStringLiteral("critical")), QStringList());
    }

    void einAlterLaufRaeumtDenNeuenNichtAuf()
    {
        // No accessible selection: the copy waits for the shortcut's keys to be let go.
        m_desktop->modifier = Qt::ControlModifier | Qt::AltModifier;
        m_desktop->beimKopieren = [this] { m_desktop->aendern(text(QStringLiteral("Kopiert."))); };
        m_vorleser->start();
        QTRY_VERIFY(m_desktop->modifierAbfragen > 0); // the copy waits for the keys now
        // Ends the reading while its copy is still waiting for the keys; that copy goes on and
        // comes to its end only later.
        m_vorleser->stop();
        m_gemini->antworte(200, audio("neu"));
        // The second reading starts while the first one's copy is pending, so its own copy has to
        // wait its turn.
        m_vorleser->start();
        QVERIFY(m_vorleser->liest());
        // The old reading's copy ends now; its cleanup leaves the new reading alone.
        m_desktop->modifier = {};
        QTRY_COMPARE(gehoert(), QByteArrayList {"neu"});
        QVERIFY(m_vorleser->liest());
        // Both copies delivered the text, but only the new reading went on to request audio for
        // it.
        QCOMPARE(angefragt(), QStringList {QStringLiteral("Kopiert.")});
        // The stopped reading's copy, already waiting, ran first; never both at once.
        QCOMPARE(m_desktop->gesendet, (QStringList {QStringLiteral("kopieren"), QStringLiteral("kopieren")}));
        m_player.ende();
        QVERIFY(fertig());
    }

    void ohneMarkierungDieZwischenablage()
    {
        LogMitschnitt log;
        // No accessible selection, and no reaction to a copy is set up, so the attempt runs out
        // after 300 ms and the text already on the clipboard is taken.
        m_desktop->aendern(text(QStringLiteral("Aus der Zwischenablage.")));
        m_gemini->antworte(200, audio("ablage"));
        m_vorleser->start();
        QTRY_COMPARE(gehoert(), QByteArrayList {"ablage"});
        QCOMPARE(angefragt(), QStringList {QStringLiteral("Aus der Zwischenablage.")});
        // A copy was tried first; the application did not copy.
        QCOMPARE(m_desktop->gesendet, QStringList {QStringLiteral("kopieren")});
        QVERIFY(log.von(kategorie).contains(
            QStringLiteral("info: Vorlesen: keine Markierung, nehme Zwischenablage (23 Zeichen)")));
        m_player.ende();
        QVERIFY(fertig());
    }

    void nichtsZuLesen_data()
    {
        QTest::addColumn<ZwischenablageInhalt>("ablage");
        QTest::newRow("leere Zwischenablage") << ZwischenablageInhalt();
        QTest::newRow("nur Leerraum") << text(QStringLiteral(" \n\t "));
        // An item without text/plain offers nothing to speak and is treated like an empty
        // clipboard.
        QTest::newRow("nur ein Bild") << ZwischenablageInhalt {
            ZwischenablageItem {{QStringLiteral("image/png"), "PNG"}}};
    }
    void nichtsZuLesen()
    {
        QFETCH(ZwischenablageInhalt, ablage);
        LogMitschnitt log;
        m_desktop->aendern(ablage);
        m_vorleser->start();
        QVERIFY(fertig());
        QCOMPARE(m_signalton.anzahl, 1);
        // Logged as info and not as critical, though the user still hears one tone.
        QVERIFY(log.von(kategorie).contains(QStringLiteral("info: Vorlesen: nichts markiert")));
        QVERIFY(m_gemini->anfragen().isEmpty());
    }

    // A password on the clipboard, or copied from the selection, is neither spoken nor sent;
    // the overlay says why. Whatever the user had comes back, a password as an empty clipboard.
    void passwortWirdNichtGelesen_data()
    {
        QTest::addColumn<bool>("markiert"); // the password is the copied selection
        QTest::addColumn<QString>("hinweis");
        QTest::newRow("Zwischenablage") << false << Vorleser::geheimeZwischenablage;
        QTest::newRow("kopierte Markierung") << true << AuswahlLeser::geheimeMarkierung;
    }
    void passwortWirdNichtGelesen()
    {
        QFETCH(bool, markiert);
        QFETCH(QString, hinweis);
        // init() does not clear the hints, and the test below expects exactly one.
        m_hinweise.gezeigt.clear();
        if (markiert) {
            m_desktop->aendern(text(QStringLiteral("alt")));
            m_desktop->beimKopieren = [this] { m_desktop->aendern(passwort(QStringLiteral("hunter2"))); };
        } else {
            // Nothing reacts to the copy in this row, so the reading falls back to the clipboard
            // and finds the password there.
            m_desktop->aendern(passwort(QStringLiteral("hunter2")));
        }
        m_vorleser->start();
        QVERIFY(fertig());
        // Neither way of speaking may get the text: no request to Gemini, and none to the voice of
        // this computer either.
        QVERIFY(m_gemini->anfragen().isEmpty());
        QVERIFY(m_geraet.anfragen.isEmpty());
        QCOMPARE(m_signalton.anzahl, 1);
        QCOMPARE(m_hinweise.gezeigt.size(), 1);
        QCOMPARE(m_hinweise.gezeigt.first().text, hinweis);
        if (markiert)
            QCOMPARE(m_desktop->inhalt(), text(QStringLiteral("alt")));
    }

    void ohneGeminiKey_data()
    {
        QTest::addColumn<bool>("geraetErlaubt");
        QTest::addColumn<QString>("sprache");
        QTest::newRow("Stimme dieses Computers, deutsch") << true << QStringLiteral("de");
        QTest::newRow("Stimme dieses Computers, englisch") << true << QStringLiteral("en");
        QTest::newRow("abgeschaltet") << false << QStringLiteral("de");
    }
    void ohneGeminiKey()
    {
        QFETCH(bool, geraetErlaubt);
        QFETCH(QString, sprache);
        LogMitschnitt log;
        qputenv("HOME", QByteArray("/nonexistent")); // no key file either
        // Takes away the key that init() stored; the endpoint stays set, so the later check for no
        // requests means something.
        m_geheimnisse->entfernen(QStringLiteral("velodikt-gemini"));
        m_settings->setVorlesenOhneGemini(geraetErlaubt);
        m_settings->setLanguage(sprache);
        markieren(satz(240) + QStringLiteral("Zweiter Satz."));
        m_vorleser->start();
        // With the voice of this computer switched off, a missing key ends the reading with a tone
        // before anything is played.
        if (!geraetErlaubt) {
            QVERIFY(fertig());
            QCOMPARE(m_signalton.anzahl, 1);
            QVERIFY(log.von(kategorie).contains(QStringLiteral("critical: Vorlesen: kein Gemini-Key")));
            QVERIFY(m_player.gespielt.isEmpty());
            return;
        }
        QTRY_COMPARE(m_player.gespielt.size(), 1);
        // The fake voice returns language, colon and text as its audio, so the bytes show which
        // language and which part it was given. The blank at the end of the sentence stays with
        // the part.
        QCOMPARE(m_player.gespielt.first(), (sprache + QLatin1Char(':') + satz(240)).toUtf8());
        m_player.ende();
        QTRY_COMPARE(m_player.gespielt.size(), 2);
        QCOMPARE(m_player.gespielt.last(), (sprache + QStringLiteral(":Zweiter Satz.")).toUtf8());
        m_player.ende();
        QVERIFY(fertig());
        QVERIFY(m_gemini->anfragen().isEmpty());
        QCOMPARE(m_signalton.anzahl, 0);
    }

    void geminiNichtErreichbar_data()
    {
        QTest::addColumn<bool>("geraetErlaubt");
        QTest::newRow("die Stimme dieses Computers liest") << true;
        QTest::newRow("abgeschaltet: Fehler") << false;
    }
    void geminiNichtErreichbar()
    {
        QFETCH(bool, geraetErlaubt);
        LogMitschnitt log;
        // Lets the system choose a free port, notes it and closes the socket again, so that a
        // connection there is refused at once.
        QTcpServer frei;
        QVERIFY(frei.listen(QHostAddress::LocalHost));
        const quint16 port = frei.serverPort();
        frei.close(); // nobody listens there now
        m_settings->setGeminiEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(port));
        m_settings->setVorlesenOhneGemini(geraetErlaubt);
        markieren(satz(240) + QStringLiteral("Zweiter Satz."));
        m_vorleser->start();
        // Here a key exists, so the request is really tried, and the log names the refused
        // connection instead of a missing key.
        if (!geraetErlaubt) {
            QVERIFY(fertig());
            QCOMPARE(m_signalton.anzahl, 1);
            QVERIFY(log.von(kategorie).contains(
                QStringLiteral("critical: Vorlesen fehlgeschlagen: Der Server hat die Verbindung abgelehnt.")));
            QVERIFY(m_player.gespielt.isEmpty());
            return;
        }
        QTRY_COMPARE(m_player.gespielt.size(), 1);
        m_player.ende();
        QTRY_COMPARE(m_player.gespielt.size(), 2);
        m_player.ende();
        QVERIFY(fertig());
        // Once Gemini failed, the rest is spoken here too.
        QCOMPARE(
            m_geraet.anfragen, (QStringList {QStringLiteral("de:") + satz(240), QStringLiteral("de:Zweiter Satz.")}));
        QCOMPARE(m_signalton.anzahl, 0);
    }

    void einFehlerBeiTeilDreiEndetNachTeilZwei()
    {
        LogMitschnitt log;
        // 240 characters and four sentences of 1100 make 4640 in all. Each sentence has a letter
        // of its own, A to E.
        QString text = satz(240);
        for (int i = 0; i < 4; ++i)
            text += satz(1100, QChar(u'B' + i));
        // The answers queued below count on this split: parts 1 and 2 succeed and part 3 fails.
        QCOMPARE(Vorlesetext::zerlegen(text).size(), 5);
        markieren(text);
        m_gemini->antworte(200, audio("eins"));
        m_gemini->antworte(200, audio("zwei"));
        m_gemini->antworte(500, R"({"error":{"message":"kaputt"}})");
        m_vorleser->start();
        QTRY_COMPARE(m_player.gespielt.size(), 1);
        m_player.ende();
        QTRY_COMPARE(m_player.gespielt.size(), 2);
        // Part 3 is requested while part 2 is playing, so its failure can arrive before part 2 is
        // over.
        QTRY_COMPARE(m_gemini->anfragen().size(), 3);
        // The failure does not cut part 2 short; the reading ends after it has been heard.
        m_player.ende();
        QVERIFY(fertig());
        QCOMPARE(gehoert(), (QByteArrayList {"eins", "zwei"}));
        QCOMPARE(m_signalton.anzahl, 1);
        const QStringList fehler = log.von(kategorie).filter(QStringLiteral("critical"));
        // One failure gives one log entry and one tone, although two more parts would have
        // followed.
        QCOMPARE(fehler.size(), 1);
        QVERIFY(fehler.first().startsWith(QStringLiteral("critical: Vorlesen fehlgeschlagen: Gemini-Fehler: ")));
    }

    void unspielbareTeileWerdenUebersprungen()
    {
        markieren(satz(200) + satz(100));
        m_gemini->antworte(200, audio("eins"));
        m_gemini->antworte(200, audio("zwei"));
        // The player compares whole files, so the entry needs the same header and rate as the file
        // the client makes from "eins".
        m_player.unspielbar << wavAusPcm16("eins", 24000);
        m_vorleser->start();
        // The refused file does not appear among those played, and part 2 follows without an
        // ende() for part 1.
        QTRY_COMPARE(gehoert(), QByteArrayList {"zwei"});
        m_player.ende();
        QVERIFY(fertig());
        QCOMPARE(m_signalton.anzahl, 0);
    }

    void einNichtStartenderPlayerHaeltNichtAuf()
    {
        markieren(satz(200) + satz(100));
        m_gemini->antworte(200, audio("eins"));
        m_gemini->antworte(200, audio("zwei"));
        // No part ever starts, so no ende() is needed here; the reading has to come to its end by
        // itself.
        m_player.startet = false;
        m_vorleser->start();
        QVERIFY(fertig());
        // Both parts are still requested: a player that does not start skips the playing, not the
        // rest of the text.
        QCOMPARE(m_gemini->anfragen().size(), 2);
        QCOMPARE(m_signalton.anzahl, 0);
    }

    void hoechstensZwanzigtausendZeichen()
    {
        LogMitschnitt log;
        QString text;
        // Each round adds 5 characters, so the loop stops at exactly 25000.
        while (text.size() < 25000)
            text += QStringLiteral("Wort ");
        markieren(text);
        // Holds the reading at its first request, which gives the test time to look at the log
        // line written before it.
        m_gemini->haengen();
        m_vorleser->start();
        QTRY_COMPARE(m_gemini->anfragen().size(), 1);
        // The log names the full length of 25000, but the number of parts is that of the first
        // 20000 characters only.
        const int teile = int(Vorlesetext::zerlegen(text.left(20000)).size());
        QVERIFY(log.von(kategorie).contains(QStringLiteral("info: Vorlesen: 25000 Zeichen in %1 Teilen").arg(teile)));
        // Ends the reading that still waits for the hanging request.
        m_vorleser->stop();
    }
};

QTEST_GUILESS_MAIN(TestVorleser)
#include "tst_vorleser.moc"
