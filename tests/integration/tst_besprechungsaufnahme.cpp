// A meeting end to end, as a user has one: Velodikt runs as its own process, the overview
// is opened by a second start, "Besprechung aufnehmen" and the consent are real clicks,
// speech plays into the fake microphone, "Aufnahme beenden" is clicked, and the meeting
// file in the documents folder holds what was said and the summary of a stand-in for the
// language model (the Claude command line), which is then opened.
#include "AtspiBaum.h"
#include "VelodiktProzess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

namespace {

const QString karten = QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav");
const QString zusammenfassung = QStringLiteral("## Zusammenfassung\n- Drei Karten genannt\n\n## Beschlüsse\n- Keine\n\n"
                                               "## To-dos\n- Keine");

QString lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool schreiben(const QString& pfad, const QByteArray& inhalt, bool ausfuehrbar = false)
{
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly) || f.write(inhalt) != inhalt.size())
        return false;
    f.close();
    return !ausfuehrbar || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestBesprechungsAufnahme : public QObject {
    Q_OBJECT

    AtspiBaum m_atspi;
    QTemporaryDir m_stille;

    static void abspielen(const QString& datei)
    {
        QProcess spieler;
        spieler.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), datei});
        QVERIFY(spieler.waitForFinished(20000));
        QCOMPARE(spieler.exitCode(), 0);
    }

    std::optional<AtspiBaum::Knoten> anwendung(VelodiktProzess& p)
    {
        std::optional<AtspiBaum::Knoten> k;
        (void)QTest::qWaitFor([&] { return (k = m_atspi.anwendung(p.prozess().processId())).has_value(); }, 15000);
        return k;
    }

    // A shown control by role and name, once it is there (the overview is rebuilt on changes).
    std::optional<AtspiBaum::Knoten> sichtbar(const AtspiBaum::Knoten& app, const QString& rolle, const QString& name)
    {
        std::optional<AtspiBaum::Knoten> gefunden;
        (void)QTest::qWaitFor(
            [&] {
                for (const AtspiBaum::Knoten& k : m_atspi.alle(app))
                    if (m_atspi.rolle(k) == rolle && m_atspi.name(k) == name && m_atspi.hat(k, AtspiBaum::showing)
                        && m_atspi.rahmen(k)) {
                        gefunden = k;
                        return true;
                    }
                return false;
            },
            20000);
        return gefunden;
    }

    // Clicks the middle of a control with the pointer, as the user does.
    bool klicken(const AtspiBaum::Knoten& app, const QString& rolle, const QString& name)
    {
        const auto knopf = sichtbar(app, rolle, name);
        if (!knopf)
            return false;
        const auto ort = m_atspi.rahmen(*knopf);
        if (!ort)
            return false;
        XTestEingabe::klicken(ort->center());
        return true;
    }

    // The overview, as a second start of the program opens it.
    static void uebersichtOeffnen(VelodiktProzess& p)
    {
        QProcess zweiter;
        zweiter.setProcessEnvironment(p.prozess().processEnvironment());
        zweiter.start(QStringLiteral(VELODIKT_BINARY), QStringList());
        QVERIFY(zweiter.waitForFinished(10000));
        QCOMPARE(zweiter.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "über scripts/start-test-services starten");
        QVERIFY(m_atspi.verbunden());
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                         QStringLiteral("1"), m_stille.filePath(QStringLiteral("stille.wav")), QStringLiteral("trim"),
                         QStringLiteral("0"), QStringLiteral("1.5")}),
            0);
    }

    void besprechung_data()
    {
        QTest::addColumn<QString>("erkennung");
        QTest::addColumn<bool>("kiErreichbar");
        QTest::newRow("recognised after the stop, summary") << QStringLiteral("apple") << true;
        QTest::newRow("recognised live, summary made later") << QStringLiteral("live") << false;
    }
    void besprechung()
    {
        QFETCH(QString, erkennung);
        QFETCH(bool, kiErreichbar);

        // The user's home: a Claude command line that answers with a summary unless it is
        // told to fail, and a file opener that notes what it was asked to open.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".local/bin")));
        QVERIFY(schreiben(home.filePath(QStringLiteral(".local/bin/claude")),
            "#!/bin/sh\ncat > \"$HOME/anfrage.txt\"\n[ -e \"$HOME/ki-aus\" ] && exit 1\nprintf '"
                + zusammenfassung.toUtf8().replace("\n", "\\n") + "'\n",
            true));
        QVERIFY(schreiben(home.filePath(QStringLiteral(".local/bin/xdg-open")),
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/geoeffnet.txt\"\n", true));
        if (!kiErreichbar)
            QVERIFY(schreiben(home.filePath(QStringLiteral("ki-aus")), ""));

        VelodiktProzess p(QStringLiteral(R"({"sttEngine": "%1", "language": "en"})").arg(erkennung).toUtf8());
        p.umgebung(QStringLiteral("HOME"), home.path());
        p.umgebung(QStringLiteral("PATH"), home.filePath(QStringLiteral(".local/bin:")) + qEnvironmentVariable("PATH"));
        p.starten();
        QVERIFY2(p.warten(QStringLiteral("Velodikt bereit")), qPrintable(p.log()));
        const auto app = anwendung(p);
        QVERIFY(app);

        uebersichtOeffnen(p);
        QVERIFY(klicken(*app, QStringLiteral("push button"), QStringLiteral("Besprechung aufnehmen")));
        QVERIFY2(klicken(*app, QStringLiteral("push button"), QStringLiteral("Alle sind einverstanden – starten")),
            qPrintable(p.log()));
        QVERIFY2(p.warten(QStringLiteral("Besprechung gestartet")), qPrintable(p.log()));

        abspielen(karten);
        // Silence after the words carries them through the sound server.
        abspielen(m_stille.filePath(QStringLiteral("stille.wav")));

        uebersichtOeffnen(p);
        QVERIFY(klicken(*app, QStringLiteral("push button"), QStringLiteral("Aufnahme beenden")));
        QVERIFY2(p.warten(QStringLiteral("Zeichen erkannt"), 1, 60000), qPrintable(p.log()));

        const QString ordner = home.filePath(QStringLiteral("Documents/Velodikt/Besprechungen"));
        QString datei;
        // The file is saved, its summary put in, and then it is opened (given as a URL).
        const bool geoeffnet = QTest::qWaitFor(
            [&] {
                const QStringList md = QDir(ordner).entryList({QStringLiteral("*.md")}, QDir::Files);
                if (md.isEmpty())
                    return false;
                datei = QDir(ordner).filePath(md.first());
                return lesen(home.filePath(QStringLiteral("geoeffnet.txt")))
                    .contains(QUrl::fromLocalFile(datei).toString(QUrl::FullyEncoded));
            },
            30000);
        QVERIFY2(geoeffnet, qPrintable(p.log() + lesen(home.filePath(QStringLiteral("geoeffnet.txt")))));
        const QString text = lesen(datei);
        QVERIFY2(text.contains(QStringLiteral("## Mitschrift\n\n")), qPrintable(text));
        const QString mitschrift = text.mid(text.indexOf(QStringLiteral("## Mitschrift\n\n")));
        QVERIFY2(mitschrift.contains(QStringLiteral("eight of spades"))
                && mitschrift.contains(QStringLiteral("seven of hearts")),
            qPrintable(text));
        // Only the transcript went to the language model, with the summary instruction.
        const QString anfrage = lesen(home.filePath(QStringLiteral("anfrage.txt")));
        QVERIFY2(anfrage.contains(QStringLiteral("eight of spades")), qPrintable(anfrage));
        // The recording of a saved meeting is gone.
        QVERIFY(QDir(home.filePath(QStringLiteral(".cache/velodikt/aufnahmen")))
                    .entryList({QStringLiteral("besprechung-*")}, QDir::Files)
                    .isEmpty());

        if (kiErreichbar) {
            QVERIFY2(text.contains(zusammenfassung + QStringLiteral("\n\n## Mitschrift")), qPrintable(text));
            return;
        }
        QVERIFY2(text.contains(QStringLiteral("_Keine Zusammenfassung: ")), qPrintable(text));
        // The language model is back; the summary is made from the overview.
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("ki-aus"))));
        uebersichtOeffnen(p);
        QVERIFY(klicken(*app, QStringLiteral("push button"), QStringLiteral("Zusammenfassung erstellen")));
        QVERIFY(QTest::qWaitFor([&] { return lesen(datei).contains(zusammenfassung); }, 30000));
        const QString neu = lesen(datei);
        QVERIFY2(!neu.contains(QStringLiteral("_Keine Zusammenfassung: ")), qPrintable(neu));
        QCOMPARE(neu.mid(neu.indexOf(QStringLiteral("## Mitschrift\n\n"))), mitschrift);
    }
};

QTEST_MAIN(TestBesprechungsAufnahme)
#include "tst_besprechungsaufnahme.moc"
