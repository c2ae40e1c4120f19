/*
 * Pins the fixed facts about the modes: their ids, their names and order, the fallback of the
 * custom mode and the texts of the prompts. The functions under test are called directly with
 * values and compared with literals, so the tests share no state and can run in any order. A
 * deliberate change to a name or a prompt therefore has to be made here as well.
 */
#include "core/Mode.h"

#include <QTest>

class TestMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modusIdHinUndZurueck()
    {
        // Runs over alleModes, so a mode added to that list is covered at once. Two modes with the
        // same id fail here, since the id can lead back to only one of them.
        for (Mode mode : alleModes)
            QCOMPARE(modusAusId(modusId(mode)), mode);
    }

    void ausId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Mode>>("erwartet");
        QTest::newRow("aufmass") << QStringLiteral("aufmass") << std::optional(Mode::aufmass);
        QTest::newRow("eigen") << QStringLiteral("eigen") << std::optional(Mode::eigen);
        // Ids are compared exactly: case counts, blanks are not trimmed and display names are not
        // accepted. Anything else yields no mode, not a default.
        QTest::newRow("capital") << QStringLiteral("Plus") << std::optional<Mode>();
        QTest::newRow("empty") << QString() << std::optional<Mode>();
        QTest::newRow("display name") << QStringLiteral("Velo") << std::optional<Mode>();
        QTest::newRow("blank around") << QStringLiteral(" plus") << std::optional<Mode>();
    }
    void ausId()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Mode>, erwartet);
        QCOMPARE(modusAusId(text), erwartet);
    }

    void namenInReihenfolge()
    {
        // Compares the names as one list, which fixes the order of alleModes along with the
        // wording.
        QStringList namen;
        for (Mode mode : alleModes)
            namen << displayName(mode);
        QCOMPARE(namen,
            QStringList({QStringLiteral("Velo"), QStringLiteral("Velo Plus"), QStringLiteral("Aufmaß"),
                QStringLiteral("Emoji Mode"), QStringLiteral("Polnisch"), QStringLiteral("Eigener Modus")}));
    }

    // Only eigen depends on the instruction. Without a usable one it falls back to normal, while
    // the other modes stay as they are whatever the instruction holds.
    void wirksamMode_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<std::optional<QString>>("anweisung");
        QTest::addColumn<Mode>("erwartet");
        QTest::newRow("eigen, absent") << Mode::eigen << std::optional<QString>() << Mode::normal;
        QTest::newRow("eigen, empty") << Mode::eigen << std::optional(QString()) << Mode::normal;
        QTest::newRow("eigen, blanks and breaks")
            << Mode::eigen << std::optional(QStringLiteral(" \n\t \r\n ")) << Mode::normal;
        // The no-break space counts as blank too, so an instruction that merely looks empty is
        // treated as empty.
        QTest::newRow("eigen, no-break space")
            << Mode::eigen << std::optional(QStringLiteral("\u00a0")) << Mode::normal;
        QTest::newRow("eigen, word") << Mode::eigen << std::optional(QStringLiteral("  kurz  ")) << Mode::eigen;
        QTest::newRow("plus, no instruction") << Mode::plus << std::optional<QString>() << Mode::plus;
        QTest::newRow("normal with instruction") << Mode::normal << std::optional(QStringLiteral("x")) << Mode::normal;
        QTest::newRow("polnisch, blank") << Mode::polnisch << std::optional(QStringLiteral(" ")) << Mode::polnisch;
    }
    void wirksamMode()
    {
        QFETCH(Mode, mode);
        QFETCH(std::optional<QString>, anweisung);
        QFETCH(Mode, erwartet);
        QCOMPARE(wirksam(mode, anweisung), erwartet);
    }

    // The prompts travel to the language model byte for byte.
    void festePrompts_data()
    {
        QTest::addColumn<Mode>("mode");
        // Length in UTF-8, where an umlaut takes two bytes and the arrow in the Polish prompt
        // three, so it is larger than the number of characters. It catches changes between the
        // beginning and the end, which are compared as text.
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("anfang");
        QTest::newRow("plus") << Mode::plus << 1165 << QStringLiteral("Du bist ein professioneller deutscher Lektor.");
        QTest::newRow("aufmass") << Mode::aufmass << 1443 << QStringLiteral("Du bist ein Assistent für Bau-Aufmaße.");
        QTest::newRow("emoji") << Mode::emoji << 308 << QStringLiteral("Du bist ein deutscher Social-Media-Texter.");
        QTest::newRow("polnisch") << Mode::polnisch << 1110
                                  << QStringLiteral("Du bist ein professioneller Übersetzer Deutsch → Polnisch.");
    }
    void festePrompts()
    {
        QFETCH(Mode, mode);
        QFETCH(int, bytes);
        QFETCH(QString, anfang);
        const QString prompt = rewritePrompt(mode);
        QCOMPARE(prompt.toUtf8().size(), bytes);
        QVERIFY(prompt.startsWith(anfang));
        // The prompt has to stop right after the colon, without a trailing break or blank.
        QVERIFY(prompt.endsWith(QStringLiteral("\n\nText:")));
        // Windows line endings would change the bytes sent.
        QVERIFY(!prompt.contains(QLatin1Char('\r')));
    }

    void plusPromptQuotes()
    {
        // German quotes open with „ and close with a plain ASCII quote.
        QVERIFY(rewritePrompt(Mode::plus).contains(QStringLiteral("(„nee\", „nein\", „ich meine\"")));
        QVERIFY(rewritePrompt(Mode::aufmass).contains(QStringLiteral("„ × \"")));
    }

    // The normal mode has no prompt.
    void normalPromptEmpty() { QCOMPARE(rewritePrompt(Mode::normal), QString()); }

    void eigenerPromptAufbau()
    {
        // The blanks and the break around the instruction are trimmed before it is put between the
        // two marker lines. The remaining 20 characters take 21 bytes because of the ö, so the
        // whole prompt has 96 + 21 + 542 = 659 bytes.
        const QString prompt = eigenerPrompt(QStringLiteral("  Schreib es förmlich.\n"));
        const QString kopf = QStringLiteral(
            "Du bearbeitest ein Diktat genau nach der Anweisung des Nutzers.\n\nAnweisung des Nutzers (Anfang)\n");
        QVERIFY(prompt.startsWith(
            kopf + QStringLiteral("Schreib es förmlich.\nAnweisung des Nutzers (Ende)\n\nRegeln:\n")));
        QVERIFY(prompt.endsWith(QStringLiteral("gib es unverändert zurück.\n\nText:")));
        // Head 96 and tail 542 bytes around the instruction.
        QCOMPARE(prompt.toUtf8().size(), 96 + QByteArray("Schreib es förmlich.").size() + 542);
    }

    void eigenerPromptLeer_data()
    {
        QTest::addColumn<QString>("anweisung");
        QTest::newRow("empty") << QString();
        QTest::newRow("break and blanks") << QStringLiteral("\n   ");
    }
    void eigenerPromptLeer()
    {
        QFETCH(QString, anweisung);
        // A blank instruction gives no prompt at all, not a frame with nothing inside. This fits
        // wirksam(), which treats eigen as normal in that case.
        QCOMPARE(eigenerPrompt(anweisung), QString());
    }
};

QTEST_GUILESS_MAIN(TestMode)
#include "tst_mode.moc"
