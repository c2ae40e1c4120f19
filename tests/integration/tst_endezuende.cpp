// Dictation end to end, as a user does it: Velodikt runs as its own process, a window has
// the focus, right Alt is held while a recording plays into the fake microphone, and
// the recognised words arrive in that window; the clipboard holds its old contents again.
#include "AtspiBaum.h"
#include "TestFenster.h"
#include "VelodiktProzess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

class TestEndeZuEnde : public QObject {
    Q_OBJECT

    // The user's settings: on-device recognition in English.
    VelodiktProzess m_velodikt {R"({"sttEngine": "apple", "language": "en", "autoPaste": true})"};
    std::unique_ptr<Fenster> m_fenster;

    bool logHat(const QString& text, qsizetype anzahl = 1) { return m_velodikt.warten(text, anzahl, 20000); }
    // The title of the window the window manager has active.
    static QString aktiverTitel()
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
        if (!xdotool.waitForFinished(5000))
            return {};
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }
    void abspielen(const QString& datei)
    {
        QProcess spieler;
        spieler.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), datei});
        QVERIFY(spieler.waitForFinished(15000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "über scripts/start-test-services starten");
        qInfo().noquote() << "Programm:" << VelodiktProzess::programm();
        QVERIFY(QFileInfo(VelodiktProzess::programm()).isExecutable());
        // The correction watcher says when it reads the field (its length, never its text).
        m_velodikt.umgebung(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velodikt.korrektur.debug=true"));
        m_fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return m_fenster->hat(QStringLiteral("bereit")); }, 10000));
    }

    void diktatLandetImFenster()
    {
        Fenster& fenster = *m_fenster;

        // What the user had copied before.
        auto* vorher = new QMimeData;
        vorher->setText(QStringLiteral("vorher kopiert"));
        vorher->setHtml(QStringLiteral("<b>vorher kopiert</b>"));
        QGuiApplication::clipboard()->setMimeData(vorher);

        // Started the way a user starts it, in a session of its own.
        m_velodikt.starten();
        QVERIFY(logHat(QStringLiteral("Velodikt bereit")));

        XTestEingabe::taste(XK_Alt_R, true);
        QVERIFY(logHat(QStringLiteral("Recording started")));
        QTest::qWait(300);
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        QTest::qWait(400);
        XTestEingabe::taste(XK_Alt_R, false);

        // What went through the sound server is close to, not exactly, the recording.
        const bool angekommen = QTest::qWaitFor(
            [&] {
                return fenster.alles().contains(QStringLiteral("eight of spades"))
                    && fenster.alles().contains(QStringLiteral("seven of hearts"));
            },
            30000);
        if (!angekommen)
            qWarning().noquote() << fenster.alles() << m_velodikt.log()
                                 << "Zwischenablage:" << QGuiApplication::clipboard()->text();
        QVERIFY(angekommen);
        QVERIFY(fenster.hat(QStringLiteral("taste: ctrl V")));

        // Half a second later the clipboard is the user's again, with both of its types.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("vorher kopiert"), 5000);
        // This process learns of the owner's change a moment later than the text.
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
        QVERIFY(QGuiApplication::clipboard()->mimeData()->html().contains(QStringLiteral("<b>vorher kopiert</b>")));
    }

    // On a German keyboard AltGr types @ € { } [ ] \\ | ~. Typing with it while speech
    // reaches the microphone types just that character; the recording started at key-down
    // is thrown away. A plain AltGr hold still dictates.
    void altGrTippenDiktiertNicht()
    {
        Fenster& fenster = *m_fenster;
        XTestEingabe::Belegung de(QStringLiteral("de"));
        QVERIFY(de.ok());
        QVERIFY(fenster.befehl(QStringLiteral("leeren")));
        const qsizetype aufnahmen = m_velodikt.log().count(QStringLiteral("Recording started"));
        const qsizetype gestoppt = m_velodikt.log().count(QStringLiteral("Recording stopped"));
        const qsizetype verarbeitet = m_velodikt.log().count(QStringLiteral("Processing "));

        XTestEingabe::tasteNachName("RALT", true);
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 1));
        QProcess spieler;
        spieler.start(QStringLiteral("paplay"),
            {QStringLiteral("-d"), QStringLiteral("micfeed"),
                QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav")});
        QVERIFY(spieler.waitForStarted());
        XTestEingabe::tasteNachName("AD01", true);
        XTestEingabe::tasteNachName("AD01", false);
        QVERIFY(logHat(QStringLiteral("Recording stopped"), gestoppt + 1));
        QVERIFY(spieler.waitForFinished(15000));
        XTestEingabe::tasteNachName("RALT", false);
        QTRY_VERIFY(fenster.hat(QStringLiteral("text: @")));

        XTestEingabe::tasteNachName("RALT", true);
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 2));
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        XTestEingabe::tasteNachName("RALT", false);
        const auto feldText = [&] {
            const QStringList zeilen = fenster.alles().split(QLatin1Char('\n'));
            for (auto it = zeilen.crbegin(); it != zeilen.crend(); ++it)
                if (it->startsWith(QStringLiteral("text: ")))
                    return it->mid(6);
            return QString();
        };
        QVERIFY2(QTest::qWaitFor([&] { return feldText().contains(QStringLiteral("seven of hearts")); }, 30000),
            qPrintable(fenster.alles()));
        // Exactly the typed character, then the dictation: nothing of the first recording.
        QVERIFY2(feldText().startsWith(QStringLiteral("@")) && feldText().count(QLatin1Char('@')) == 1,
            qPrintable(feldText()));
        // One dictation was processed and pasted; the thrown-away one never was.
        QCOMPARE(m_velodikt.log().count(QStringLiteral("Processing ")), verarbeitet + 1);
    }

    // A click on the listening pill ends the dictation although right Alt is still held;
    // letting go of the key afterwards does nothing.
    void pilleBeendetGehaltenesDiktat()
    {
        const qsizetype aufnahmen = m_velodikt.log().count(QStringLiteral("Recording started"));
        const qsizetype verarbeitet = m_velodikt.log().count(QStringLiteral("STT raw"));
        XTestEingabe::taste(XK_Alt_R, true);
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 1));
        QTest::qWait(300);
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/001.wav"));

        // The pill sits at the bottom centre, 28 above the edge of the free area, 50 high.
        const QRect flaeche = QGuiApplication::primaryScreen()->availableGeometry();
        XTestEingabe::klicken({flaeche.center().x(), flaeche.bottom() + 1 - 28 - 25});
        QVERIFY(logHat(QStringLiteral("Recording stopped"), aufnahmen + 1));
        QVERIFY(logHat(QStringLiteral("STT raw"), verarbeitet + 1));

        XTestEingabe::taste(XK_Alt_R, false);
        QTest::qWait(1000);
        QCOMPARE(m_velodikt.log().count(QStringLiteral("Recording started")), aufnahmen + 1);
        QCOMPARE(m_velodikt.log().count(QStringLiteral("STT raw")), verarbeitet + 1);
    }

    // The desktop's own key bindings drive the dictation through `velodikt ptt`.
    void befehleSteuernDasDiktat()
    {
        Fenster& fenster = *m_fenster;
        QVERIFY(fenster.befehl(QStringLiteral("leeren")));
        const qsizetype ab = fenster.alles().size();
        const qsizetype aufnahmen = m_velodikt.log().count(QStringLiteral("Recording started"));
        const qsizetype gestoppt = m_velodikt.log().count(QStringLiteral("Recording stopped"));
        const qsizetype verarbeitet = m_velodikt.log().count(QStringLiteral("Processing "));

        // Started and thrown away: nothing processed.
        QCOMPARE(m_velodikt.ptt({QStringLiteral("toggle")}), 0);
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 1));
        QCOMPARE(m_velodikt.ptt({QStringLiteral("cancel")}), 0);
        QVERIFY(logHat(QStringLiteral("Recording stopped"), gestoppt + 1));

        // Press and release as two commands, in a mode of its own.
        QCOMPARE(m_velodikt.ptt({QStringLiteral("start"), QStringLiteral("--mode"), QStringLiteral("normal")}), 0);
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 2));
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        QCOMPARE(m_velodikt.ptt({QStringLiteral("stop")}), 0);
        QVERIFY2(
            QTest::qWaitFor([&] { return fenster.alles().mid(ab).contains(QStringLiteral("seven of hearts")); }, 30000),
            qPrintable(fenster.alles() + m_velodikt.log()));
        QCOMPARE(m_velodikt.log().count(QStringLiteral("Processing ")), verarbeitet + 1);
    }

    // The user corrects a misheard word right after the dictation and leaves the field; the
    // overlay offers the corrected spelling, one click puts it into the word list.
    void korrekturWirdZurWortliste()
    {
        if (m_velodikt.prozess().state() != QProcess::Running) {
            m_velodikt.starten();
            QVERIFY(logHat(QStringLiteral("Velodikt bereit")));
        }
        Fenster& fenster = *m_fenster;
        QVERIFY(fenster.befehl(QStringLiteral("leeren")));
        const qsizetype ab = fenster.alles().size();
        const QString beginnt = QStringLiteral("Beobachtung beginnt: ");
        const QString gelesen = QStringLiteral("Feld gelesen: ");
        const qsizetype aufnahmen = m_velodikt.log().count(QStringLiteral("Recording started"));
        XTestEingabe::taste(XK_Alt_R, true);
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 1));
        const qsizetype logAb = m_velodikt.log().size();
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        XTestEingabe::taste(XK_Alt_R, false);
        // The last words are recognised reliably; the user corrects the very last one.
        QString eingefuegt;
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    const QStringList zeilen = fenster.alles().mid(ab).split(QLatin1Char('\n'));
                    for (const QString& z : zeilen)
                        if (z.startsWith(QStringLiteral("text: ")) && z.endsWith(QStringLiteral("seven of hearts")))
                            eingefuegt = z.mid(6);
                    return !eingefuegt.isEmpty();
                },
                30000),
            qPrintable(fenster.alles() + m_velodikt.log()));
        // The watch of this paste has begun (one of an earlier paste would name another
        // length); now the user types "Harts" over "hearts".
        const QString diese = beginnt + QStringLiteral("Feld mit %1 Zeichen").arg(eingefuegt.size());
        QVERIFY2(QTest::qWaitFor([&] { return m_velodikt.log().indexOf(diese, logAb) >= 0; }, 20000),
            qPrintable(m_velodikt.log()));
        const auto tippen = [](KeySym taste, int mal = 1) {
            for (int i = 0; i < mal; ++i) {
                XTestEingabe::taste(taste, true);
                XTestEingabe::taste(taste, false);
            }
        };
        tippen(XK_End);
        tippen(XK_BackSpace, 6);
        XTestEingabe::taste(XK_Shift_L, true);
        tippen(XK_h);
        XTestEingabe::taste(XK_Shift_L, false);
        for (KeySym t : {XK_a, XK_r, XK_t, XK_s})
            tippen(t);
        QVERIFY2(
            QTest::qWaitFor([&] { return fenster.alles().mid(ab).contains(QStringLiteral("seven of Harts")); }, 10000),
            qPrintable(fenster.alles()));
        // Read with the correction (a read under way while the user typed may not have it; the
        // one after surely has), then the user moves on to the next field.
        const qsizetype korrigiert = m_velodikt.log().count(gelesen);
        QVERIFY2(logHat(gelesen, korrigiert + 2), qPrintable(m_velodikt.log().right(1500)));
        QVERIFY(fenster.befehl(QStringLiteral("fokus mehrzeilig")));
        QVERIFY2(logHat(QStringLiteral("Korrektur erkannt: 1 Vorschlag/Vorschläge für die Wortliste")),
            qPrintable(m_velodikt.log()));

        // The overlay's offer, clicked with the pointer.
        AtspiBaum atspi;
        std::optional<AtspiBaum::Knoten> app;
        QVERIFY(QTest::qWaitFor(
            [&] { return (app = atspi.anwendung(m_velodikt.prozess().processId())).has_value(); }, 10000));
        std::optional<QRect> knopf;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const AtspiBaum::Knoten& k : atspi.alle(*app))
                    if (atspi.rolle(k) == QStringLiteral("push button") && atspi.name(k) == QStringLiteral("Übernehmen")
                        && atspi.hat(k, AtspiBaum::showing))
                        knopf = atspi.rahmen(k);
                return knopf.has_value();
            },
            8000));
        XTestEingabe::klicken(knopf->center());
        const auto wortliste = [&] {
            QFile f(m_velodikt.datei(QStringLiteral("config/velodikt/defaults.json")));
            return f.open(QIODevice::ReadOnly)
                ? QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("vocabulary")).toString()
                : QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(wortliste().endsWith(QStringLiteral(", Harts")), qPrintable(wortliste()), 10000);
    }

    // On a desktop whose accessibility bus cannot be reached the dictation is still pasted,
    // and the user's clipboard still comes back.
    void ohneBarrierefreiheit()
    {
        // Logging out sends SIGTERM: Velodikt ends cleanly.
        m_velodikt.prozess().terminate();
        QVERIFY(m_velodikt.prozess().waitForFinished(5000));
        QCOMPARE(m_velodikt.prozess().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_velodikt.prozess().exitCode(), 0);
        VelodiktProzess ohne(R"({"sttEngine": "apple", "language": "en", "autoPaste": true})");
        ohne.umgebung(QStringLiteral("AT_SPI_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/velodikt-a11y"));
        Fenster& fenster = *m_fenster;
        QVERIFY(fenster.befehl(QStringLiteral("leeren")));
        auto* vorher = new QMimeData;
        vorher->setText(QStringLiteral("vorher kopiert"));
        vorher->setHtml(QStringLiteral("<b>vorher kopiert</b>"));
        QGuiApplication::clipboard()->setMimeData(vorher);

        ohne.starten();
        QVERIFY(ohne.warten(QStringLiteral("Velodikt bereit")));
        QVERIFY(ohne.warten(QStringLiteral("Barrierefreiheit (AT-SPI) nicht erreichbar")));
        XTestEingabe::taste(XK_Alt_R, true);
        QVERIFY(ohne.warten(QStringLiteral("Recording started")));
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        XTestEingabe::taste(XK_Alt_R, false);
        QVERIFY2(QTest::qWaitFor([&] { return fenster.alles().contains(QStringLiteral("seven of hearts")); }, 30000),
            qPrintable(fenster.alles() + ohne.log()));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("vorher kopiert"), 10000);
        ohne.prozess().terminate();
        QVERIFY(ohne.prozess().waitForFinished(5000));
    }

    // Quitting right after the key went down with live recognition: the live worker (still
    // loading its model) ends before the program does, which then ends cleanly (under the
    // sanitizers also without a report).
    void beendenGleichNachDerTaste()
    {
        VelodiktProzess velodikt(R"({"sttEngine": "live", "language": "en", "autoPaste": true})");
        velodikt.starten();
        QVERIFY(velodikt.warten(QStringLiteral("Velodikt bereit")));
        XTestEingabe::taste(XK_Alt_R, true);
        const auto loslassen = qScopeGuard([] { XTestEingabe::taste(XK_Alt_R, false); });
        QVERIFY(velodikt.warten(QStringLiteral("Recording started")));
        velodikt.prozess().terminate();
        QVERIFY(velodikt.prozess().waitForFinished(30000));
        QCOMPARE(velodikt.prozess().exitStatus(), QProcess::NormalExit);
        QVERIFY2(velodikt.prozess().exitCode() == 0, qPrintable(velodikt.log()));
        QVERIFY2(!velodikt.log().contains(QStringLiteral("Destroyed while thread")), qPrintable(velodikt.log()));
        QVERIFY2(!velodikt.log().contains(QStringLiteral("Erkennung endet nicht")), qPrintable(velodikt.log()));
    }

    // Firefox ESR on a US layout, where right Alt is plain Alt: let go alone it would toggle
    // the menu bar, and the paste's Ctrl+V would then open the View menu instead of pasting.
    // The page shows the text area's content in its title, so the window says what landed.
    void firefoxMitUsBelegung()
    {
        const QString programm = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
        QVERIFY2(!programm.isEmpty(), "firefox-esr fehlt – scripts/install-deps --dev");
        XTestEingabe::Belegung us(QStringLiteral("us"));
        QVERIFY(us.ok());
        QTemporaryDir ordner;
        QVERIFY(ordner.isValid());
        QFile seite(ordner.filePath(QStringLiteral("seite.html")));
        QVERIFY(seite.open(QIODevice::WriteOnly));
        seite.write("<!doctype html><html><head><title>leer</title></head><body>"
                    "<textarea autofocus oninput=\"document.title='T:'+this.value\"></textarea></body></html>");
        seite.close();
        QVERIFY(QDir().mkpath(ordner.filePath(QStringLiteral("profil"))));
        QFile einstellungen(ordner.filePath(QStringLiteral("profil/user.js")));
        QVERIFY(einstellungen.open(QIODevice::WriteOnly));
        einstellungen.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                            "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                            "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                            "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                            "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n");
        einstellungen.close();

        VelodiktProzess velodikt(R"({"sttEngine": "apple", "language": "en", "autoPaste": true})");
        velodikt.starten();
        QVERIFY(velodikt.warten(QStringLiteral("Velodikt bereit")));

        QProcess firefox;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("HOME"), ordner.path());
        firefox.setProcessEnvironment(umgebung);
        firefox.start(programm,
            {QStringLiteral("--no-remote"), QStringLiteral("--profile"), ordner.filePath(QStringLiteral("profil")),
                QUrl::fromLocalFile(seite.fileName()).toString()});
        const auto beenden = qScopeGuard([&] {
            firefox.kill();
            firefox.waitForFinished(10000);
        });
        QVERIFY2(QTest::qWaitFor([] { return aktiverTitel().startsWith(QStringLiteral("leer")); }, 60000),
            qPrintable(aktiverTitel()));

        XTestEingabe::taste(XK_Alt_R, true);
        QVERIFY(velodikt.warten(QStringLiteral("Recording started")));
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        XTestEingabe::taste(XK_Alt_R, false);
        const bool angekommen = QTest::qWaitFor(
            [] {
                const QString titel = aktiverTitel();
                return titel.startsWith(QStringLiteral("T:")) && titel.contains(QStringLiteral("seven of hearts"));
            },
            30000);
        QVERIFY2(angekommen, qPrintable(aktiverTitel() + QLatin1Char('\n') + velodikt.log()));
        velodikt.prozess().terminate();
        QVERIFY(velodikt.prozess().waitForFinished(5000));
    }

    void cleanupTestCase() { m_fenster.reset(); }
};

QTEST_MAIN(TestEndeZuEnde)
#include "tst_endezuende.moc"
