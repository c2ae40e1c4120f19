// The settings window and the overview of the real program, used only through the
// accessibility bus as a screen reader's user would: keys go into the real keyring,
// switches into the real settings file, and an edit of that file shows in the window.
#include "AtspiBaum.h"
#include "VelodiktProzess.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTest>

class TestEinstellungen : public QObject {
    Q_OBJECT

    AtspiBaum m_atspi;

    static QString schluesselbund(const QStringList& argumente, const QByteArray& eingabe = {})
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), argumente);
        tool.write(eingabe);
        tool.closeWriteChannel();
        tool.waitForFinished();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    static QJsonObject gespeichert(VelodiktProzess& p)
    {
        QFile datei(p.datei(QStringLiteral("config/velodikt/defaults.json")));
        if (!datei.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(datei.readAll()).object();
    }
    // The node once it is there (windows appear and rows are rebuilt asynchronously).
    std::optional<AtspiBaum::Knoten> warten(const AtspiBaum::Knoten& wurzel, const QString& rolle, const QString& name,
        std::optional<AtspiBaum::Knoten> nach = std::nullopt)
    {
        std::optional<AtspiBaum::Knoten> k;
        (void)QTest::qWaitFor([&] { return (k = m_atspi.finden(wurzel, rolle, name, nach)).has_value(); }, 15000);
        return k;
    }
    std::optional<AtspiBaum::Knoten> anwendung(VelodiktProzess& p)
    {
        std::optional<AtspiBaum::Knoten> k;
        (void)QTest::qWaitFor([&] { return (k = m_atspi.anwendung(p.prozess().processId())).has_value(); }, 15000);
        return k;
    }
    std::optional<AtspiBaum::Knoten> auswahlMitBeschriftung(const AtspiBaum::Knoten& wurzel, const QString& name)
    {
        for (const AtspiBaum::Knoten& k : m_atspi.alle(wurzel))
            if (m_atspi.rolle(k) == QStringLiteral("combo box") && m_atspi.beschriftungen(k).contains(name))
                return k;
        return std::nullopt;
    }
    // `velodikt settings` with no Velodikt running: the window it opens.
    std::optional<AtspiBaum::Knoten> einstellungenStarten(VelodiktProzess& p)
    {
        p.starten({QStringLiteral("settings")});
        if (!p.warten(QStringLiteral("Einstellungen geöffnet")))
            return std::nullopt;
        const auto app = anwendung(p);
        return app ? warten(*app, QStringLiteral("frame"), QStringLiteral("Velodikt – Einstellungen")) : std::nullopt;
    }
    static void bild(const QString& name)
    {
        if (const QString ordner = qEnvironmentVariable("VELODIKT_TEST_BILDER"); !ordner.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(ordner + QLatin1Char('/') + name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES"), "über scripts/start-test-services starten");
        QVERIFY2(m_atspi.verbunden(), "der Barrierefreiheits-Bus antwortet nicht");
    }
    void init()
    {
        schluesselbund({QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("velodikt-openai")});
    }
    void cleanup() { init(); }

    // `velodikt settings` with no Velodikt running starts it with the window open; every
    // control is reached, read and used by its label.
    void fensterPerBarrierefreiheit()
    {
        VelodiktProzess p("{}");
        const auto fenster = einstellungenStarten(p);
        QVERIFY2(fenster, qPrintable(p.log()));
        QVERIFY(warten(*fenster, QStringLiteral("page tab"), QStringLiteral("Allgemein")));

        // A key, typed and saved as a screen reader's user does; it lands in the keyring
        // trimmed, the row says so, and it reaches no log.
        const auto feld = warten(*fenster, QStringLiteral("text"), QStringLiteral("OpenAI Key"));
        QVERIFY(feld);
        QCOMPARE(m_atspi.rollenNummer(*feld), AtspiBaum::passwortText); // masked
        QVERIFY(m_atspi.textSetzen(*feld, QStringLiteral("  sk-a11y-4711 ")));
        const auto speichern
            = m_atspi.finden(*fenster, QStringLiteral("push button"), QStringLiteral("Speichern"), feld);
        QVERIFY(speichern);
        QVERIFY(m_atspi.druecken(*speichern));
        QVERIFY(warten(*fenster, QStringLiteral("label"), QStringLiteral("OpenAI-Key hinterlegt")));
        QCOMPARE(
            schluesselbund({QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("velodikt-openai")}),
            QStringLiteral("sk-a11y-4711"));
        QFile log(p.datei(QStringLiteral("state/velodikt/velodikt.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains("4711"));
        QVERIFY(!p.log().contains(QStringLiteral("4711")));

        // Switches write the settings file at once; auto-paste off greys out the next one.
        const auto autoPaste = warten(
            *fenster, QStringLiteral("check box"), QStringLiteral("Nach Transkription automatisch einfügen (Strg+V)"));
        QVERIFY(autoPaste && m_atspi.hat(*autoPaste, AtspiBaum::checked));
        QVERIFY(m_atspi.druecken(*autoPaste));
        QTRY_COMPARE(gespeichert(p).value(QStringLiteral("autoPaste")), QJsonValue(false));
        const auto feldwechsel = warten(*fenster, QStringLiteral("check box"),
            QStringLiteral("Bei App- oder Feldwechsel nur in die Zwischenablage legen"));
        QVERIFY(feldwechsel);
        QTRY_VERIFY(!m_atspi.hat(*feldwechsel, AtspiBaum::enabled));

        const auto live
            = warten(*fenster, QStringLiteral("radio button"), QStringLiteral("Velo Live – gratis & sofort"));
        QVERIFY(live);
        QVERIFY(m_atspi.druecken(*live));
        QTRY_COMPARE(gespeichert(p).value(QStringLiteral("sttEngine")), QJsonValue(QStringLiteral("live")));
        QVERIFY(
            warten(*fenster, QStringLiteral("check box"), QStringLiteral("Live-Text während der Aufnahme einblenden")));

        // The file edited from outside: the window shows it.
        QJsonObject werte = gespeichert(p);
        werte.insert(QStringLiteral("language"), QStringLiteral("en"));
        QFile datei(p.datei(QStringLiteral("config/velodikt/defaults.json")));
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(QJsonDocument(werte).toJson());
        datei.close();
        QTRY_VERIFY_WITH_TIMEOUT(auswahlMitBeschriftung(*fenster, QStringLiteral("Sprache"))
                && m_atspi.name(*auswahlMitBeschriftung(*fenster, QStringLiteral("Sprache")))
                    == QStringLiteral("English"),
            10000);
        bild(QStringLiteral("einstellungen-fenster.png"));

        // A second `velodikt settings` asks the running one and ends.
        QProcess zweiter;
        zweiter.setProcessEnvironment(p.prozess().processEnvironment());
        zweiter.start(QStringLiteral(VELODIKT_BINARY), {QStringLiteral("settings")});
        QVERIFY(zweiter.waitForFinished(10000));
        QCOMPARE(zweiter.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(zweiter.readAllStandardOutput()),
            QStringLiteral("Velodikt läuft schon – die Einstellungen sind geöffnet.\n"));
        QVERIFY(p.warten(QStringLiteral("Einstellungen geöffnet"), 2));
    }

    // A German user's first minute: nothing set up, no German model on this computer. The
    // on-device choice says it recognises nothing here; saving an OpenAI key offers the
    // switch, which happens only when the user takes it.
    void ersteMinute()
    {
        VelodiktProzess p("{}");
        const auto fenster = einstellungenStarten(p);
        QVERIFY2(fenster, qPrintable(p.log()));
        const auto hier = warten(
            *fenster, QStringLiteral("radio button"), QStringLiteral("Auf diesem Computer – gratis & offline"));
        QVERIFY(hier && m_atspi.hat(*hier, AtspiBaum::checked));
        const QString keinModell = QStringLiteral("Für Deutsch gibt es auf diesem Computer kein Sprachmodell");
        const auto warnung = [&]() -> std::optional<AtspiBaum::Knoten> {
            for (const AtspiBaum::Knoten& k : m_atspi.alle(*fenster))
                if (m_atspi.rolle(k) == QStringLiteral("label") && m_atspi.name(k).startsWith(keinModell))
                    return k;
            return std::nullopt;
        };
        const auto zeigt
            = [&](const std::optional<AtspiBaum::Knoten>& k) { return k && m_atspi.hat(*k, AtspiBaum::showing); };
        QTRY_VERIFY_WITH_TIMEOUT(zeigt(warnung()), 15000);
        QVERIFY2(m_atspi.name(*warnung()).contains(p.datei(QStringLiteral("data/velodikt"))),
            qPrintable(m_atspi.name(*warnung())));
        const auto umstellen = [&] {
            return m_atspi.finden(*fenster, QStringLiteral("push button"), QStringLiteral("Auf OpenAI umstellen"));
        };
        QVERIFY(!zeigt(umstellen()));

        const auto feld = warten(*fenster, QStringLiteral("text"), QStringLiteral("OpenAI Key"));
        QVERIFY(feld && m_atspi.textSetzen(*feld, QStringLiteral("sk-erste-minute")));
        const auto speichern
            = m_atspi.finden(*fenster, QStringLiteral("push button"), QStringLiteral("Speichern"), feld);
        QVERIFY(speichern && m_atspi.druecken(*speichern));
        QVERIFY(warten(*fenster, QStringLiteral("label"), QStringLiteral("OpenAI-Key hinterlegt")));
        QTRY_VERIFY_WITH_TIMEOUT(zeigt(umstellen()), 15000);
        // Offered, not done: the audio would leave the computer.
        QVERIFY(!gespeichert(p).contains(QStringLiteral("sttEngine")));
        QVERIFY(m_atspi.hat(*hier, AtspiBaum::checked));

        QVERIFY(m_atspi.druecken(*umstellen()));
        QTRY_COMPARE(gespeichert(p).value(QStringLiteral("sttEngine")), QJsonValue(QStringLiteral("openai")));
        const auto openai
            = warten(*fenster, QStringLiteral("radio button"), QStringLiteral("OpenAI – beste Eigennamen"));
        QVERIFY(openai);
        QTRY_VERIFY(m_atspi.hat(*openai, AtspiBaum::checked));
        QTRY_VERIFY(!zeigt(umstellen()));
        QVERIFY(!zeigt(warnung()));
    }

    // The overview, opened by a second start, reads out with its rows; its "Einstellungen…"
    // opens the window.
    void uebersichtPerBarrierefreiheit()
    {
        VelodiktProzess p("{}");
        p.starten();
        QVERIFY2(p.warten(QStringLiteral("Velodikt bereit")), qPrintable(p.log()));
        QProcess zweiter;
        zweiter.setProcessEnvironment(p.prozess().processEnvironment());
        zweiter.start(QStringLiteral(VELODIKT_BINARY), QStringList());
        QVERIFY(zweiter.waitForFinished(10000));
        QCOMPARE(zweiter.exitCode(), 0);

        const auto app = anwendung(p);
        QVERIFY(app);
        QVERIFY(warten(*app, QStringLiteral("label"), QStringLiteral("Status")));
        QVERIFY(warten(*app, QStringLiteral("label"), QStringLiteral("Shortcuts (halten & sprechen)")));
        // A first start: no German model in this session's folders, no key; the key is named
        // once, in the set-up row.
        QVERIFY(warten(*app, QStringLiteral("label"),
            QStringLiteral("Kein Sprachmodell für diese Sprache auf diesem Computer und kein OpenAI-Key – Diktieren "
                           "ist noch nicht eingerichtet.")));
        // (The overview keeps its sections and hides what does not apply.)
        const auto keyWarnung
            = m_atspi.finden(*app, QStringLiteral("label"), QStringLiteral("Kein OpenAI-Key hinterlegt"));
        QVERIFY(!keyWarnung || !m_atspi.hat(*keyWarnung, AtspiBaum::showing));
        QVERIFY(warten(*app, QStringLiteral("push button"), QStringLiteral("Einstellungen öffnen")));
        QVERIFY(warten(*app, QStringLiteral("push button"), QStringLiteral("Beenden")));
        bild(QStringLiteral("uebersicht.png"));
        const auto einstellungen = warten(*app, QStringLiteral("push button"), QStringLiteral("Einstellungen…"));
        QVERIFY(einstellungen);
        QVERIFY(m_atspi.druecken(*einstellungen));
        QVERIFY(p.warten(QStringLiteral("Einstellungen geöffnet")));
        QVERIFY(warten(*app, QStringLiteral("frame"), QStringLiteral("Velodikt – Einstellungen")));
    }
};

QTEST_MAIN(TestEinstellungen)
#include "tst_einstellungen.moc"
