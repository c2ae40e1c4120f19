// The selection tools end to end, from the real shortcuts: Velodikt runs as its own
// process; Strg+Alt+R replaces the selection in another application's field with the
// rewritten text, Strg+Alt+S reads it aloud through a local Gemini stand-in and the test
// sound server, whose speakers the test listens to.
#include "Mitschnitt.h"
#include "TestFenster.h"
#include "TestHttpServer.h"
#include "VelodiktProzess.h"
#include "platform/Wiedergabe.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

namespace {

// Samples of a sine at `hertz` as Gemini sends them: 16-bit mono at 24 kHz.
QByteArray ton(double sekunden, double hertz)
{
    const int n = int(sekunden * 24000);
    QByteArray pcm(n * 2, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        qToLittleEndian(qint16(10000 * std::sin(2 * M_PI * hertz * i / 24000)), pcm.data() + 2 * i);
    return pcm;
}

QByteArray audio(const QByteArray& pcm)
{
    return QByteArray(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")") + pcm.toBase64()
        + QByteArray(R"("}}]}}]})");
}

void kuerzel(KeySym taste)
{
    XTestEingabe::taste(XK_Control_L, true);
    XTestEingabe::taste(XK_Alt_L, true);
    XTestEingabe::taste(taste, true);
    XTestEingabe::taste(taste, false);
    XTestEingabe::taste(XK_Alt_L, false);
    XTestEingabe::taste(XK_Control_L, false);
}

// Zero crossings per second of the samples [von, bis).
double nulldurchgaenge(const QVector<std::int16_t>& s, qsizetype von, qsizetype bis)
{
    int n = 0;
    for (qsizetype i = von + 1; i < bis; ++i)
        n += (s[i - 1] < 0) != (s[i] < 0);
    return n * double(Mitschnitt::rate) / double(bis - von);
}

} // namespace

class TestSelektion : public QObject {
    Q_OBJECT

    QTemporaryDir m_home; // the user's home: the Claude command line and the Gemini key file
    TestHttpServer m_gemini;
    std::unique_ptr<VelodiktProzess> m_velodikt;

    bool logHat(const QString& text, qsizetype anzahl = 1) { return m_velodikt->warten(text, anzahl, 20000); }
    qsizetype imLog(const QString& text) { return m_velodikt->log().count(text); }
    QStringList angefragt() const
    {
        QStringList texte;
        for (const auto& a : m_gemini.anfragen())
            texte << QJsonDocument::fromJson(a.body)["contents"][0]["parts"][0]["text"].toString();
        return texte;
    }
    static void zwischenablage(const QString& text)
    {
        auto* daten = new QMimeData;
        daten->setText(text);
        daten->setHtml(QStringLiteral("<b>") + text + QStringLiteral("</b>"));
        QGuiApplication::clipboard()->setMimeData(daten);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "über scripts/start-test-services starten");
        // A Claude command line that writes what it was asked and answers with a fixed text.
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral(".local/bin")));
        QFile claude(m_home.filePath(QStringLiteral(".local/bin/claude")));
        QVERIFY(claude.open(QIODevice::WriteOnly));
        claude.write("#!/bin/sh\ncat > \"$HOME/anfrage.txt\"\nprintf 'Neu geschrieben.'\n");
        claude.close();
        claude.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral(".config/gemini")));
        QFile key(m_home.filePath(QStringLiteral(".config/gemini/api_key")));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("AIza-test\n");
        key.close();

        m_velodikt = std::make_unique<VelodiktProzess>(
            QStringLiteral(R"({"sttEngine": "apple", "language": "de", "geminiEndpoint": "%1"})")
                .arg(m_gemini.basis().toString())
                .toUtf8());
        m_velodikt->umgebung(QStringLiteral("HOME"), m_home.path());
        m_velodikt->starten();
        QVERIFY(logHat(QStringLiteral("Velodikt bereit")));
    }
    void cleanupTestCase() { m_velodikt.reset(); }

    void umschreibenErsetztDieMarkierung_data()
    {
        QTest::addColumn<QString>("feld");
        QTest::addColumn<bool>("barrierefrei");
        QTest::addColumn<QString>("text"); // | for a line break
        QTest::addColumn<QString>("meldung"); // what the window reports afterwards
        QTest::addColumn<QString>("belegung"); // the keyboard layout; empty: as the server has it
        QTest::newRow("Qt-Zeile") << QStringLiteral("zeile") << true << QStringLiteral("hallo welt")
                                  << QStringLiteral("text: Neu geschrieben.") << QString();
        QTest::newRow("Qt-Zeile, deutsche Tastatur")
            << QStringLiteral("zeile") << true << QStringLiteral("grüß gott")
            << QStringLiteral("text: Neu geschrieben.") << QStringLiteral("de");
        QTest::newRow("Qt-Textfeld, Umbruch am Ende bleibt")
            << QStringLiteral("mehrzeilig") << true << QStringLiteral("erste zeile|zweite zeile|")
            << QStringLiteral("mehrzeilig: Neu geschrieben.|") << QString();
        QTest::newRow("ohne Bedienungshilfe: über die Kopie")
            << QStringLiteral("zeile") << false << QStringLiteral("hallo welt")
            << QStringLiteral("text: Neu geschrieben.") << QString();
    }
    void umschreibenErsetztDieMarkierung()
    {
        QFETCH(QString, feld);
        QFETCH(bool, barrierefrei);
        QFETCH(QString, text);
        QFETCH(QString, meldung);
        QFETCH(QString, belegung);
        std::optional<XTestEingabe::Belegung> tastatur;
        if (!belegung.isEmpty()) {
            tastatur.emplace(belegung);
            QVERIFY(tastatur->ok());
        }
        // Velodikt hears of this clipboard change well before it copies.
        zwischenablage(QStringLiteral("vorher kopiert"));
        Fenster fenster(QStringLiteral("velodikt-testfenster"), feld, barrierefrei);
        QVERIFY(QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")); }, 10000));
        QVERIFY(fenster.befehl(QStringLiteral("setzen ") + text));
        QVERIFY(fenster.befehl(QStringLiteral("auswahl")));
        QFile::remove(m_home.filePath(QStringLiteral("anfrage.txt")));
        const qsizetype fertig = imLog(QStringLiteral("Markierung umschreiben: "));

        kuerzel(XK_r);
        QVERIFY2(QTest::qWaitFor([&] { return fenster.hat(meldung); }, 20000),
            qPrintable(fenster.alles() + m_velodikt->log()));
        QVERIFY(logHat(QStringLiteral("Markierung umschreiben: "), fertig + 1));
        // The model got the selection without its trailing line break.
        QFile anfrage(m_home.filePath(QStringLiteral("anfrage.txt")));
        QVERIFY(anfrage.open(QIODevice::ReadOnly));
        const QString gefragt = QString::fromUtf8(anfrage.readAll());
        QVERIFY2(gefragt.contains(QString(text).replace(QLatin1Char('|'), QLatin1Char('\n')).trimmed()),
            qPrintable(gefragt.right(300)));
        // Without the accessibility interface only a copy can read it. (With it, a window
        // that appeared a moment ago may be copied from too: its focus may not have been
        // announced yet. Reading it through the interface is tested with the desktop.)
        if (!barrierefrei)
            QVERIFY(fenster.hat(QStringLiteral("taste: ctrl C")));
        // And the user's clipboard is theirs again, both types.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("vorher kopiert"), 10000);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
    }

    void umschreibenInEinemGtkFeld()
    {
        QProcess zenity;
        zenity.start(QStringLiteral("zenity"),
            {QStringLiteral("--entry"), QStringLiteral("--title=GTK-Feld"),
                QStringLiteral("--entry-text=guten morgen")});
        QVERIFY(zenity.waitForStarted());
        // GTK selects the entry's text when the dialog shows; wait until the window is in front.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QProcess xdotool;
                xdotool.start(
                    QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
                xdotool.waitForFinished(2000);
                return xdotool.readAllStandardOutput().contains("GTK-Feld");
            },
            15000));
        zwischenablage(QStringLiteral("vorher kopiert"));
        const qsizetype fertig = imLog(QStringLiteral("Markierung umschreiben: "));
        kuerzel(XK_r);
        QVERIFY(logHat(QStringLiteral("Markierung umschreiben: "), fertig + 1));
        // The paste takes the clipboard over and puts the user's contents back afterwards.
        // (Waited for long: under the sanitizer build beside the suite a GTK paste was seen
        // to take more than 10 s.)
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsClipboard(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("vorher kopiert"), 30000);
        // Enter closes the dialog, which prints its entry.
        XTestEingabe::taste(XK_Return, true);
        XTestEingabe::taste(XK_Return, false);
        QVERIFY(zenity.waitForFinished(10000));
        const QString eintrag = QString::fromUtf8(zenity.readAllStandardOutput()).trimmed();
        QVERIFY2(
            eintrag == QStringLiteral("Neu geschrieben."), qPrintable(eintrag + QLatin1Char('\n') + m_velodikt->log()));
    }

    void vorlesenInReihenfolgeOhneUeberlappung()
    {
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")); }, 10000));
        const QString erster = QString(238, QLatin1Char('A')) + QStringLiteral(". ");
        QVERIFY(fenster.befehl(QStringLiteral("setzen ") + erster + QStringLiteral("Zweiter Satz.")));
        QVERIFY(fenster.befehl(QStringLiteral("auswahl")));
        m_gemini.antworte(200, audio(ton(0.6, 600)));
        m_gemini.antworte(200, audio(ton(0.6, 1500)));
        const qsizetype anfragen = m_gemini.anfragen().size();
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        const qsizetype ab = mitschnitt.anzahl();

        kuerzel(XK_s);
        QVERIFY(m_velodikt->warten(QStringLiteral("Vorlesen: 253 Zeichen in 2 Teilen")));
        QVERIFY(QTest::qWaitFor([&] { return mitschnitt.laut(ab) > 0.3 * Mitschnitt::rate; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return mitschnitt.laut(ab) >= 1.1 * Mitschnitt::rate; }, 20000));
        QVERIFY(mitschnitt.weitere(0.5));
        QCOMPARE(m_gemini.anfragen().size(), anfragen + 2);
        QCOMPARE(angefragt().mid(anfragen), (QStringList {erster, QStringLiteral("Zweiter Satz.")}));

        // 1.2 s of tone in all, never both at once (that would double the amplitude),
        // the low tone first.
        const auto& s = mitschnitt.samples();
        qsizetype anfang = -1;
        qsizetype ende = -1;
        int spitze = 0;
        for (qsizetype i = ab; i < s.size(); ++i) {
            if (std::abs(int(s[i])) > 1000) {
                anfang = anfang < 0 ? i : anfang;
                ende = i;
            }
            spitze = std::max(spitze, std::abs(int(s[i])));
        }
        const qsizetype laut = mitschnitt.laut(ab);
        QVERIFY2(laut < 1.3 * Mitschnitt::rate, qPrintable(QString::number(laut)));
        QVERIFY2(spitze < 14000, qPrintable(QString::number(spitze)));
        const qsizetype fenster3 = Mitschnitt::rate * 3 / 10;
        const double vorne = nulldurchgaenge(s, anfang, anfang + fenster3);
        const double hinten = nulldurchgaenge(s, ende - fenster3, ende);
        QVERIFY2(vorne < 1800 && hinten > 2400, qPrintable(QStringLiteral("%1 %2").arg(vorne).arg(hinten)));
    }

    void zweiterDruckStopptDasVorlesen()
    {
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")); }, 10000));
        QVERIFY(fenster.befehl(QStringLiteral("setzen Ein langer Satz.")));
        QVERIFY(fenster.befehl(QStringLiteral("auswahl")));
        m_gemini.antworte(200, audio(ton(8, 800)));
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        const qsizetype ab = mitschnitt.anzahl();
        const qsizetype fehler = imLog(QStringLiteral("Vorlesen fehlgeschlagen"));

        kuerzel(XK_s);
        QVERIFY(QTest::qWaitFor([&] { return mitschnitt.laut(ab) > 0.3 * Mitschnitt::rate; }, 20000));
        const qsizetype gedrueckt = mitschnitt.anzahl();
        kuerzel(XK_s);
        QVERIFY(mitschnitt.weitere(1.5));
        // Stopped at once, not after the part: the last second is silent. (How fast
        // exactly is measured in bench/.)
        QCOMPARE(mitschnitt.laut(mitschnitt.anzahl() - Mitschnitt::rate), 0);
        QVERIFY2(
            mitschnitt.laut(gedrueckt) < Mitschnitt::rate / 2, qPrintable(QString::number(mitschnitt.laut(gedrueckt))));
        QCOMPARE(imLog(QStringLiteral("Vorlesen fehlgeschlagen")), fehler);
    }

    void nichtsDaGibtDenSignalton()
    {
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")); }, 10000));
        QVERIFY(fenster.befehl(QStringLiteral("leeren")));
        QGuiApplication::clipboard()->clear();
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        const qsizetype ab = mitschnitt.anzahl();
        const qsizetype nichts = imLog(QStringLiteral("Vorlesen: nichts markiert"));
        kuerzel(XK_s);
        QVERIFY(m_velodikt->warten(QStringLiteral("Vorlesen: nichts markiert"), nichts + 1));
        // The sound theme's bell, on the speakers.
        QVERIFY(QTest::qWaitFor([&] { return mitschnitt.laut(ab, 300) > 200; }, 10000));
    }
    void ohneMarkierungDieZwischenablage()
    {
        Fenster fenster(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return fenster.hat(QStringLiteral("bereit")); }, 10000));
        QVERIFY(fenster.befehl(QStringLiteral("leeren")));
        zwischenablage(QStringLiteral("Aus der Zwischenablage."));
        m_gemini.antworte(200, audio(ton(0.3, 700)));
        const qsizetype anfragen = m_gemini.anfragen().size();
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        const qsizetype ab = mitschnitt.anzahl();
        kuerzel(XK_s);
        QVERIFY(m_velodikt->warten(QStringLiteral("Vorlesen: keine Markierung, nehme Zwischenablage (23 Zeichen)")));
        QTRY_COMPARE_WITH_TIMEOUT(m_gemini.anfragen().size(), anfragen + 1, 10000);
        QCOMPARE(angefragt().last(), QStringLiteral("Aus der Zwischenablage."));
        // Heard to its end: the next Strg+Alt+S starts anew.
        QVERIFY(QTest::qWaitFor([&] { return mitschnitt.laut(ab) > 0.25 * Mitschnitt::rate; }, 20000));
        QVERIFY(mitschnitt.weitere(0.5));
    }
};

QTEST_MAIN(TestSelektion)
#include "tst_selektion.moc"
