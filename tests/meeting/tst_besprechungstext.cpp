// Meeting files: their text, the summary put in later, free names, the running time, and
// where files and recordings are kept (in temporary folders).
#include "meeting/BesprechungsDateien.h"
#include "meeting/BesprechungsText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace BesprechungsText;

namespace {

// Checks the Markdown text of a meeting and its storage on disk against expected strings and
// files. Text goes one way through it: a block for the summary or for its absence is built, set
// between head and transcript, later swapped for a real summary, and read back as transcript. The
// storage tests write into temporary folders of their own, so no test depends on another. Both
// fixed times below feed the head of the text as well as the file names, which is why the expected
// names start with 2025-03-14 09-58.
const QDateTime beginn(QDate(2025, 3, 14), QTime(9, 58));
const QDateTime ende(QDate(2025, 3, 14), QTime(10, 3));

// The expected head is spelt out by hand instead of being taken from the code under test, so a
// change of its wording has to be made here too. It ends with a blank line, and the summary block
// follows directly.
QString kopf()
{
    return QStringLiteral("# Besprechung 14.03.2025, 09:58–10:03 Uhr\n\n"
                          "> Automatisch mitgeschrieben mit Velodikt, ohne Sprecher-Zuordnung. Zusammenfassung und "
                          "To-dos sind KI-erstellt – bitte prüfen.\n\n");
}

// A file that cannot be opened reads as empty, so it shows up as a mismatch wherever the test
// expects content.
QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the whole of the data was accepted. The file is closed when f goes out of scope, so
// callers can use it at once.
bool schreiben(const QString& pfad, const QByteArray& daten)
{
    QFile f(pfad);
    return f.open(QIODevice::WriteOnly) && f.write(daten) == daten.size();
}

} // namespace

class TestBesprechungsText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the exact wording and spacing, since blocks are joined without a separator: each one
    // brings its own blank line at the end, and the transcript is trimmed and closed with a single
    // newline.
    void dateiLayout()
    {
        QCOMPARE(datei(beginn, ende, QStringLiteral("\n  Guten Morgen zusammen.\n\n"), blockNochNicht()),
            kopf()
                + QStringLiteral("_Keine Zusammenfassung: noch nicht erstellt – in Velodikt unter Besprechungen "
                                 "„Zusammenfassung erstellen“ tippen_\n\n## Mitschrift\n\nGuten Morgen zusammen.\n"));
        QCOMPARE(blockOhne(QStringLiteral("Claude antwortet nicht.")),
            QStringLiteral("_Keine Zusammenfassung: Claude antwortet nicht. – „Zusammenfassung erstellen“ versucht es "
                           "erneut_\n\n"));
        // No error text at all is a case of its own: the note then says that the AI was not
        // reachable and leaves out the hint about trying again.
        QCOMPARE(blockOhne(std::nullopt), QStringLiteral("_Keine Zusammenfassung: KI nicht erreichbar_\n\n"));
        QCOMPARE(
            blockMit(QStringLiteral("\n## Zusammenfassung\n- A\n ")), QStringLiteral("## Zusammenfassung\n- A\n\n"));
    }

    // Each row holds a file's text, the summary to put in, and the whole text expected afterwards.
    // The first four start from different notes and must all reach the same result; the last four
    // must be refused.
    void zusammenfassungNachtragen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zusammenfassung");
        QTest::addColumn<QString>("erwartet"); // null: none
        // The transcript itself holds a "## Mitschrift" line and something that looks like the
        // note. Only the real note ahead of the first such heading may be replaced; what was said
        // has to survive letter for letter.
        const QString mitschrift
            = QStringLiteral("Wir nehmen _die_ Fliesen.\n## Mitschrift\n\nUnd _Keine Zusammenfassung: x_\n");
        const QString z
            = QStringLiteral("## Zusammenfassung\n- Fliesen\n\n## Beschlüsse\n- Keine\n\n## To-dos\n- Keine");
        // Built with the summary in place from the start: putting it in later has to give the same
        // file as having it at once.
        const QString erwartet = datei(beginn, ende, mitschrift, blockMit(z));
        QTest::newRow("KI nicht erreichbar")
            << datei(beginn, ende, mitschrift, blockOhne(std::nullopt)) << z << erwartet;
        QTest::newRow("noch nicht erstellt, Leerraum um die Zusammenfassung")
            << datei(beginn, ende, mitschrift, blockNochNicht()) << QStringLiteral("\n ") + z + QStringLiteral("\n\n")
            << erwartet;
        QTest::newRow("mit Fehlertext") << datei(beginn, ende, mitschrift, blockOhne(QStringLiteral("HTTP 500"))) << z
                                        << erwartet;
        // The services' error bodies hold underscores: the note ends only at its own end.
        QTest::newRow("Fehlertext mit Unterstrich")
            << datei(beginn, ende, mitschrift, blockOhne(QStringLiteral("OpenAI: \"insufficient_quota\" (_x_)"))) << z
            << erwartet;
        // A summary that is blank after trimming is refused, so the note stays and a summary can
        // still be made later.
        QTest::newRow("nur Leerzeichen") << datei(beginn, ende, mitschrift, blockNochNicht()) << QStringLiteral("   ")
                                         << QString();
        // The only note left here is the lookalike inside the transcript. Taking that for the real
        // one would overwrite spoken text.
        QTest::newRow("schon zusammengefasst") << erwartet << z << QString();
        QTest::newRow("keine Mitschrift-Marke") << QStringLiteral("_Keine Zusammenfassung: x_\n") << z << QString();
        // The note has no closing underscore before the heading. The search for its end must not
        // run on into the transcript, so nothing is replaced.
        QTest::newRow("Hinweis ohne Ende")
            << kopf() + QStringLiteral("_Keine Zusammenfassung: x\n## Mitschrift\n\nT\n") << z << QString();
    }
    void zusammenfassungNachtragen()
    {
        QFETCH(QString, text);
        QFETCH(QString, zusammenfassung);
        QFETCH(QString, erwartet);
        const auto neu = mitZusammenfassung(text, zusammenfassung);
        // A null string in the row stands for a refusal, which the function reports by returning
        // no value. In the other rows the placeholder makes a missing result show up as a readable
        // mismatch.
        if (erwartet.isNull())
            QVERIFY(!neu);
        else
            QCOMPARE(neu.value_or(QStringLiteral("(keins)")), erwartet);
    }

    // A summary with its own "## Mitschrift" heading: read back, the file still has its
    // transcript, whether the summary came at once or later.
    void mitschriftUeberschriftInDerZusammenfassung()
    {
        const QString mitschrift = QStringLiteral("Wir nehmen die Fliesen.");
        const QString z = QStringLiteral("## Mitschrift\n\nKurz: Fliesen.\n\n## To-dos\n- Keine");
        const QString sofort = datei(beginn, ende, mitschrift, blockMit(z));
        QCOMPARE(BesprechungsText::transkript(sofort), mitschrift);
        // The summary's own heading is moved one level down, from ## to ###, so that the file
        // keeps a single second-level "## Mitschrift" for the transcript to be found by.
        QVERIFY(sofort.contains(QStringLiteral("### Mitschrift\n\nKurz: Fliesen.")));
        const auto spaeter = mitZusammenfassung(datei(beginn, ende, mitschrift, blockNochNicht()), z);
        QVERIFY(spaeter);
        QCOMPARE(BesprechungsText::transkript(*spaeter), mitschrift);
        QCOMPARE(*spaeter, sofort);
    }

    // Counting starts at 2, and the number goes before the extension. The set stands for the names
    // already in the folder.
    void freieNamen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("vorhanden");
        QTest::addColumn<QString>("erwartet");
        const QString md = QStringLiteral("2025-03-14 09-30 Besprechung.md");
        const QString wav = QStringLiteral("2025-03-14 09-30 Besprechung (Aufnahme).wav");
        QTest::newRow("frei") << md << QStringList {} << md;
        QTest::newRow("zweite in derselben Minute")
            << md << QStringList {md} << QStringLiteral("2025-03-14 09-30 Besprechung (2).md");
        // With the plain name and (2) both taken, the count goes on until a name is free, here
        // (3).
        QTest::newRow("dritte") << md << QStringList {md, QStringLiteral("2025-03-14 09-30 Besprechung (2).md")}
                                << QStringLiteral("2025-03-14 09-30 Besprechung (3).md");
        // The bracket already in the name is not a counter: the number is added after it, giving
        // "(Aufnahme) (2)".
        QTest::newRow("Aufnahme") << wav << QStringList {wav}
                                  << QStringLiteral("2025-03-14 09-30 Besprechung (Aufnahme) (2).wav");
        QTest::newRow("ohne Endung") << QStringLiteral("Protokoll") << QStringList {QStringLiteral("Protokoll")}
                                     << QStringLiteral("Protokoll (2)");
        // The upper-case name does not count as taken, as names are compared with case.
        QTest::newRow("Groß und klein sind verschieden") << md << QStringList {md.toUpper()} << md;
    }
    void freieNamen()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, vorhanden);
        QFETCH(QString, erwartet);
        QCOMPARE(freierName(name, QSet<QString>(vorhanden.cbegin(), vorhanden.cend())), erwartet);
    }

    // Fractions are cut off, not rounded: 59.9 gives 0:59. Hours appear only from 3600 seconds on,
    // and minutes then get two digits: 3723 is 3600 + 2 * 60 + 3, so 1:02:03. Negative times count
    // as zero.
    void laufzeit_data()
    {
        QTest::addColumn<double>("sekunden");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("knapp eine Minute") << 59.9 << QStringLiteral("0:59");
        QTest::newRow("vier Minuten") << 247.0 << QStringLiteral("4:07");
        QTest::newRow("knapp eine Stunde") << 3599.0 << QStringLiteral("59:59");
        QTest::newRow("eine Stunde") << 3600.0 << QStringLiteral("1:00:00");
        QTest::newRow("über eine Stunde") << 3723.0 << QStringLiteral("1:02:03");
        QTest::newRow("negativ") << -3.0 << QStringLiteral("0:00");
    }
    void laufzeit()
    {
        QFETCH(double, sekunden);
        QFETCH(QString, erwartet);
        QCOMPARE(dauer(sekunden), erwartet);
    }

    // Three meetings with the same start must not overwrite each other. The folder does not exist
    // before the first save, so saving also has to create the whole path.
    void speichernZaehltHoch()
    {
        QTemporaryDir home;
        const QString ordner = home.filePath(QStringLiteral("Dokumente/Velodikt/Besprechungen"));
        QStringList namen;
        // The last text has an umlaut, so comparing bytes also shows that the file is written as
        // UTF-8.
        for (const QByteArray& inhalt : {QByteArray("eins"), QByteArray("zwei"), QByteArray("drei ä")}) {
            const auto pfad = BesprechungsDateien::speichern(QString::fromUtf8(inhalt), beginn, ordner);
            QVERIFY(pfad);
            QCOMPARE(lesen(*pfad), inhalt);
            namen << QFileInfo(*pfad).fileName();
        }
        QCOMPARE(namen,
            (QStringList {QStringLiteral("2025-03-14 09-58 Besprechung.md"),
                QStringLiteral("2025-03-14 09-58 Besprechung (2).md"),
                QStringLiteral("2025-03-14 09-58 Besprechung (3).md")}));
    }

    // What was said is the user's alone: the folders made and the file, whatever the umask;
    // a summary written later keeps it so.
    void nurFuerDenBenutzer()
    {
        QTemporaryDir home;
        const QString ordner = home.filePath(QStringLiteral("Dokumente/Velodikt/Besprechungen"));
        // With 022 new files and folders would normally be readable by group and others, so the
        // checks below hold only if the code sets the rights itself. The umask belongs to the
        // whole process and is therefore put back afterwards.
        const mode_t vorher = ::umask(022);
        const auto pfad = BesprechungsDateien::speichern(QStringLiteral("Text"), beginn, ordner);
        QVERIFY(pfad);
        QVERIFY(BesprechungsDateien::ersetzen(*pfad, QStringLiteral("Text mit Zusammenfassung")));
        ::umask(vorher);
        QCOMPARE(lesen(*pfad), QByteArray("Text mit Zusammenfassung"));
        // In Qt's permission flags the last two hex digits are group and others, so 0x0077 masks
        // exactly the rights that must be missing.
        QCOMPARE(QFileInfo(*pfad).permissions() & 0x0077, QFileDevice::Permissions());
        for (const QString& teil : {QStringLiteral("Dokumente"), QStringLiteral("Dokumente/Velodikt"),
                 QStringLiteral("Dokumente/Velodikt/Besprechungen")})
            QCOMPARE(QFileInfo(home.filePath(teil)).permissions() & 0x0077, QFileDevice::Permissions());
        // Hidden files are counted as well: replacing the text must leave no temporary file beside
        // it.
        QCOMPARE(QDir(ordner).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void speichernOhneOrdner()
    {
        QTemporaryDir home;
        // A plain file named like the first folder makes the path impossible to create, and the
        // error has to say so.
        QVERIFY(schreiben(home.filePath(QStringLiteral("Dokumente")), "eine Datei, kein Ordner"));
        const auto pfad = BesprechungsDateien::speichern(
            QStringLiteral("Text"), beginn, home.filePath(QStringLiteral("Dokumente/Velodikt/Besprechungen")));
        QVERIFY(!pfad);
        QVERIFY(pfad.error().errorDescription().contains(QStringLiteral("konnte nicht angelegt werden")));
    }

    // The first two flags say whether each target folder can be used, the third whether the name
    // is taken in the first one, the last whether the recording starts on another file system.
    void aufnahmeSichern_data()
    {
        QTest::addColumn<bool>("ersterGeht");
        QTest::addColumn<bool>("zweiterGeht");
        QTest::addColumn<bool>("nameBelegt");
        QTest::addColumn<bool>("anderesDateisystem");
        QTest::addColumn<QString>("erwartet"); // relative to the home folder; empty: stays
        const QString name = QStringLiteral("2025-03-14 09-58 Besprechung (Aufnahme).wav");
        QTest::newRow("beim Text") << true << true << false << false << QStringLiteral("eins/") + name;
        // A taken name is no reason to go to the second folder: the recording stays in the first
        // and gets a number.
        QTest::newRow("Name belegt") << true << true << true << false
                                     << QStringLiteral("eins/2025-03-14 09-58 Besprechung (Aufnahme) (2).wav");
        QTest::newRow("erster Ordner geht nicht") << false << true << false << false << QStringLiteral("zwei/") + name;
        QTest::newRow("keiner geht") << false << false << false << false << QString();
        QTest::newRow("anderes Dateisystem") << true << true << false << true << QStringLiteral("eins/") + name;
    }
    void aufnahmeSichern()
    {
        QFETCH(bool, ersterGeht);
        QFETCH(bool, zweiterGeht);
        QFETCH(bool, nameBelegt);
        QFETCH(bool, anderesDateisystem);
        QFETCH(QString, erwartet);
        QTemporaryDir home;
        // /dev/shm is a memory file system of its own: a rename cannot cross into the home folder.
        QTemporaryDir woanders(QStringLiteral("/dev/shm/velodikt-test-XXXXXX"));
        // Checked in every row, so the test needs a writable /dev/shm even where the recording
        // starts in the home folder.
        QVERIFY(woanders.isValid());
        const QString aufnahme = (anderesDateisystem ? woanders : home).filePath(QStringLiteral("aufnahme.wav"));
        const QByteArray daten(300000, 'w');
        QVERIFY(schreiben(aufnahme, daten));
        // A file in the way of a folder: it cannot be made, whoever runs the test.
        if (!ersterGeht)
            QVERIFY(schreiben(home.filePath(QStringLiteral("eins")), "kein Ordner"));
        if (!zweiterGeht)
            QVERIFY(schreiben(home.filePath(QStringLiteral("zwei")), "kein Ordner"));
        if (nameBelegt) {
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral("eins")));
            QVERIFY(
                schreiben(home.filePath(QStringLiteral("eins/2025-03-14 09-58 Besprechung (Aufnahme).wav")), "alt"));
        }
        const QString jetzt = BesprechungsDateien::aufnahmeSichern(
            aufnahme, beginn, {home.filePath(QStringLiteral("eins")), home.filePath(QStringLiteral("zwei"))});
        // If neither folder can be used, the recording has to stay where it was, and its old path
        // is returned so that the caller can still find it.
        const QString ziel = erwartet.isEmpty() ? aufnahme : home.filePath(erwartet);
        QCOMPARE(jetzt, ziel);
        // The content is compared in each row, including the one where the data has to be carried
        // over to another file system.
        QCOMPARE(lesen(jetzt), daten);
        if (!erwartet.isEmpty())
            QVERIFY(!QFile::exists(aufnahme)); // moved, not copied
        // The file that held the name first must be left untouched.
        if (nameBelegt)
            QCOMPARE(lesen(home.filePath(QStringLiteral("eins/2025-03-14 09-58 Besprechung (Aufnahme).wav"))),
                QByteArray("alt"));
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestBesprechungsText)
#include "tst_besprechungstext.moc"
