// Which hand corrections of dictated text become proposals for the word list.
#include "vocabulary/KorrekturVergleich.h"

#include <QTest>

using namespace KorrekturVergleich;

// Checks the comparison in three layers that build on one another: splitting text into words,
// measuring how far two words lie apart, and deciding whether a changed word may be proposed. The
// last test runs whole insertions through it, with the text put in, the field before and after the
// edit, and the current word list. Most checks are table driven: Qt Test calls a slot once per row
// of the slot of the same name ending in _data. The rows share no state, so they may be added or
// reordered freely.
class TestKorrekturVergleich : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void woerterUndAbstand_data()
    {
        // Column names and types must match the QFETCH lines in the test, as they are looked up by
        // name at run time, not by the compiler.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("woerter");
        QTest::newRow("hyphen joins, comma splits")
            << QStringLiteral("Herr Müller-Lüdenscheidt, bitte")
            << QStringList {QStringLiteral("Herr"), QStringLiteral("Müller-Lüdenscheidt"), QStringLiteral("bitte")};
        QTest::newRow("apostrophe splits")
            << QStringLiteral("geht's") << QStringList {QStringLiteral("geht"), QStringLiteral("s")};
        // Digits form words of their own, while typographic quotes separate just as line breaks
        // do.
        QTest::newRow("numbers and line breaks") << QStringLiteral(
            "Raum 12\n\n„Bad“") << QStringList {QStringLiteral("Raum"), QStringLiteral("12"), QStringLiteral("Bad")};
        // U+0301 is a mark, not a letter, so a splitter that tests for letters alone would cut the
        // word after "Rene".
        QTest::newRow("combining accent stays in its word") << QStringLiteral(
            "Rene\u0301 kommt") << QStringList {QStringLiteral("Rene\u0301"), QStringLiteral("kommt")};
        // The result is an empty list, not a list holding an empty string.
        QTest::newRow("nothing but separators") << QStringLiteral(" ,.;") << QStringList {};
    }
    void woerterUndAbstand()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, woerter);
        // The namespace must be spelled out: the local list fetched above hides the function of
        // the same name.
        QCOMPARE(KorrekturVergleich::woerter(text), woerter);
    }

    // The decomposed é counts as one character, yet differs from the precomposed one: the distance
    // is 1, not 0, so the two forms are not normalised before comparing. Counted in code units it
    // would be 2, one replacement and one deletion.
    void abstandInZeichen()
    {
        QCOMPARE(abstand(QStringLiteral("Maier"), QStringLiteral("Mayer")), 1);
        // Against an empty text the distance is the length of the other one, in both directions:
        // five insertions here, five deletions below.
        QCOMPARE(abstand(QString(), QStringLiteral("Zarge")), 5);
        QCOMPARE(abstand(QStringLiteral("Zarge"), QString()), 5);
        // k becomes s, e becomes i, and g is added: 3.
        QCOMPARE(abstand(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
        // One user-perceived character, however many code units.
        QCOMPARE(abstand(QStringLiteral("Rene\u0301"), QStringLiteral("René")), 1);
        QCOMPARE(abstand(QStringLiteral("Bad 🛁"), QStringLiteral("Bad 🚿")), 1);
    }

    void istKandidat_data()
    {
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("neu");
        QTest::addColumn<bool>("kandidat");
        QTest::newRow("one letter in five") << QStringLiteral("Maier") << QStringLiteral("Mayer") << true;
        // a to e and i to y are 2 changes; 2 of 5 is more than a third.
        QTest::newRow("two letters in five") << QStringLiteral("Maier") << QStringLiteral("Meyer") << false;
        // The share is taken of the longer word: one inserted d in the seven letters of "Schmidt".
        QTest::newRow("one in seven") << QStringLiteral("Schmit") << QStringLiteral("Schmidt") << true;
        // A third of the letters may differ, not one more.
        QTest::newRow("two in six, at the limit") << QStringLiteral("Kramer") << QStringLiteral("Krämär") << true;
        QTest::newRow("three in six, past it") << QStringLiteral("Kramer") << QStringLiteral("Krömüs") << false;
        // e to a, i to y and e to a make 3 changes in 9 letters, exactly a third, so the limit
        // itself is still allowed.
        QTest::newRow("three in nine, at the limit")
            << QStringLiteral("Schneider") << QStringLiteral("Schnaydar") << true;
        // One change in five would pass the distance limit; it is refused because only the case of
        // the first letter differs, as it does at the start of a sentence.
        QTest::newRow("first letter capitalised only") << QStringLiteral("meier") << QStringLiteral("Meier") << false;
        QTest::newRow("case inside the word") << QStringLiteral("Mcdonald") << QStringLiteral("McDonald") << true;
        QTest::newRow("lower case with a digit") << QStringLiteral("abc1") << QStringLiteral("abc2") << true;
        // One change in four, as in the row above; only the missing digit makes the difference.
        // Words wholly in lower case need a digit to qualify.
        QTest::newRow("lower case without a digit") << QStringLiteral("haus") << QStringLiteral("hans") << false;
        QTest::newRow("two characters") << QStringLiteral("Ox") << QStringLiteral("Og") << false;
        // One change in three is just within the limit, so this row fails on the missing letter
        // alone.
        QTest::newRow("no letter") << QStringLiteral("123") << QStringLiteral("124") << false;
        QTest::newRow("umlaut") << QStringLiteral("Muller") << QStringLiteral("Müller") << true;
        QTest::newRow("far apart") << QStringLiteral("Tisch") << QStringLiteral("Ostkamp") << false;
    }
    void istKandidat()
    {
        QFETCH(QString, alt);
        QFETCH(QString, neu);
        QFETCH(bool, kandidat);
        // Unqualified, the name would find this test slot instead of the function under test.
        QCOMPARE(KorrekturVergleich::istKandidat(alt, neu), kandidat);
    }

    void vorschlaege_data()
    {
        QTest::addColumn<QString>("eingefuegt");
        QTest::addColumn<QString>("vorher");
        QTest::addColumn<QString>("nachher");
        QTest::addColumn<QString>("wortliste");
        QTest::addColumn<QStringList>("vorschlaege");
        const QString satz = QStringLiteral("Termin mit Herrn Maier am Montag");
        QTest::newRow("surname corrected") << satz << satz << QStringLiteral("Termin mit Herrn Mayer am Montag")
                                           << QString() << QStringList {QStringLiteral("Mayer")};
        QTest::newRow("too far") << satz << satz << QStringLiteral("Termin mit Herrn Meyer am Montag") << QString()
                                 << QStringList {};
        QTest::newRow("inserted after text already there")
            << satz << QStringLiteral("Notiz: ") + satz << QStringLiteral("Notiz: Termin mit Herrn Mayer am Montag")
            << QString() << QStringList {QStringLiteral("Mayer")};
        // "Maier" stands in the field but outside the inserted "am Montag", so its correction does
        // not count.
        QTest::newRow("correction before the inserted text")
            << QStringLiteral("am Montag") << QStringLiteral("Herr Maier am Montag")
            << QStringLiteral("Herr Mayer am Montag") << QString() << QStringList {};
        // The inserted word occurs twice in the field. The second occurrence is taken as the
        // inserted one, and it is unchanged.
        QTest::newRow("last occurrence counts") << QStringLiteral("Maier") << QStringLiteral("Maier und Maier")
                                                << QStringLiteral("Mayer und Maier") << QString() << QStringList {};
        QTest::newRow("word inserted") << satz << satz << QStringLiteral("Termin mit Herrn Peter Maier am Montag")
                                       << QString() << QStringList {};
        QTest::newRow("word deleted") << satz << satz << QStringLiteral("Termin mit Maier am Montag") << QString()
                                      << QStringList {};
        // Two words become one, so there is no one-to-one replacement to propose.
        QTest::newRow("joined to its neighbour")
            << satz << satz << QStringLiteral("Termin mit HerrnMaier am Montag") << QString() << QStringList {};
        // List entries are trimmed, empty ones skipped and case ignored: "MAYER" therefore blocks
        // "Mayer".
        QTest::newRow("already in the word list, other case")
            << satz << satz << QStringLiteral("Termin mit Herrn Mayer am Montag") << QStringLiteral("Zarge,  MAYER ,")
            << QStringList {};
        QTest::newRow("same word twice, proposed once")
            << QStringLiteral("Maier und Maier") << QStringLiteral("Maier und Maier")
            << QStringLiteral("Mayer und Mayer") << QString() << QStringList {QStringLiteral("Mayer")};
        // "Hofmann" would qualify too, with one change in seven letters, but comes fourth;
        // proposals keep the order of the text.
        QTest::newRow("only the first three")
            << QStringLiteral("Maier Schmit Muller Hofman") << QStringLiteral("Maier Schmit Muller Hofman")
            << QStringLiteral("Mayer Schmidt Müller Hofmann") << QString()
            << QStringList {QStringLiteral("Mayer"), QStringLiteral("Schmidt"), QStringLiteral("Müller")};
        QTest::newRow("unchanged") << satz << satz << satz << QString() << QStringList {};
        QTest::newRow("inserted text not in the field")
            << satz << QStringLiteral("etwas anderes") << QStringLiteral("etwas Anderes") << QString()
            << QStringList {};
        // Maier to Mayer would qualify by itself, but a blank insertion holds no word that could
        // have been corrected.
        QTest::newRow("blank insertion") << QStringLiteral(" \n") << satz
                                         << QStringLiteral("Termin mit Herrn Mayer am Montag") << QString()
                                         << QStringList {};
        // The proposal is the whole corrected word, not just the added "p".
        QTest::newRow("part of a word changed")
            << QStringLiteral("Firma Ostkam kommt") << QStringLiteral("Firma Ostkam kommt")
            << QStringLiteral("Firma Ostkamp kommt") << QString() << QStringList {QStringLiteral("Ostkamp")};
        // Twelve changed words are still corrections, thirteen a rewrite.
        for (int anzahl : {12, 13}) {
            QStringList alt, neu;
            for (int i = 1; i <= anzahl; ++i) {
                // Xa1 to Xb1 is one change in three characters, just within the limit, so each
                // pair qualifies and only the number of changed words decides. The running number
                // keeps the words distinct, so dropping duplicates plays no part.
                alt << QStringLiteral("Xa%1").arg(i);
                neu << QStringLiteral("Xb%1").arg(i);
            }
            // With twelve words the limit of three proposals still applies, leaving Xb1, Xb2 and
            // Xb3; with thirteen nothing is proposed. The number in the row name tells the two
            // rows apart.
            QTest::addRow("%d words changed", anzahl)
                << alt.join(QLatin1Char(' ')) << alt.join(QLatin1Char(' ')) << neu.join(QLatin1Char(' ')) << QString()
                << (anzahl == 12 ? neu.mid(0, 3) : QStringList {});
        }
    }
    void vorschlaege()
    {
        QFETCH(QString, eingefuegt);
        QFETCH(QString, vorher);
        QFETCH(QString, nachher);
        QFETCH(QString, wortliste);
        QFETCH(QStringList, vorschlaege);
        QCOMPARE(KorrekturVergleich::vorschlaege(eingefuegt, vorher, nachher, wortliste), vorschlaege);
    }
};

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestKorrekturVergleich)
#include "tst_korrekturvergleich.moc"
