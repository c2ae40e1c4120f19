/*
 * Checks how LokalTranscriber turns a finished recording into one text. The fake plays back a list
 * of answers, each with a result or an error, and logs which recogniser was asked for and which
 * file it was given. The data rows set language, answers and availability; the tests compare the
 * text or the error's description, then the log.
 */
#include "platform/fake/FakeSpracherkennung.h"
#include "recognition/LokalTranscriber.h"

#include <QCoroTask>
#include <QTest>

using Antworten = QList<FakeSpracherkennung::Antwort>;

namespace {
// An answer that settles the recognition, as opposed to vorlaeufig() below, whose text may still
// change.
ErkennungsErgebnis endgueltig(const char* text)
{
    return {QString::fromUtf8(text), true};
}
ErkennungsErgebnis vorlaeufig(const char* text)
{
    return {QString::fromUtf8(text), false};
}
} // namespace

class TestLokalTranscriber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The short codes "de" and "en" become full locales; another code is passed on as it is.
    void locale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("de-DE");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("en-US");
        QTest::newRow("other code unchanged") << QStringLiteral("pl-PL") << QStringLiteral("pl-PL");
    }
    void locale()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        FakeSpracherkennung erkennung;
        // The fake knows just the expected locale, so a wrong mapping would find no recogniser and
        // give no text.
        erkennung.dateiLocales = {locale};
        erkennung.dateiAntworten = {{endgueltig("x"), std::nullopt}};
        LokalTranscriber transcriber(erkennung, language);
        QCOMPARE(QCoro::waitFor(transcriber.transcribe(QStringLiteral("/tmp/x.wav"))).value(), QStringLiteral("x"));
        QCOMPARE(erkennung.protokoll().first(), QStringLiteral("dateiErkenner(%1)").arg(locale));
    }

    // The first answer that is final or an error decides, and what follows it no longer counts.
    // Volatile results are passed over: "ten", "ten of" and the final "ten of clubs" give just the
    // last.
    void antworten_data()
    {
        QTest::addColumn<Antworten>("antworten");
        QTest::addColumn<QString>("ergebnis"); // text, or the error's description
        const Fehler fehler(QStringLiteral("Erkennung abgebrochen"));
        QTest::newRow("final result") << Antworten {{endgueltig("ten of clubs"), std::nullopt}}
                                      << QStringLiteral("ten of clubs");
        QTest::newRow("partial results are ignored") << Antworten {{vorlaeufig("ten"), std::nullopt},
            {vorlaeufig("ten of"), std::nullopt}, {endgueltig("ten of clubs"), std::nullopt}}
                                                     << QStringLiteral("ten of clubs");
        QTest::newRow("final, then error: the text") << Antworten {{endgueltig("five five"), std::nullopt},
            {std::nullopt, fehler}} << QStringLiteral("five five");
        QTest::newRow("error first") << Antworten {{std::nullopt, fehler}, {endgueltig("x"), std::nullopt}}
                                     << QStringLiteral("Erkennung abgebrochen");
        QTest::newRow("two finals: the first")
            << Antworten {{endgueltig("a"), std::nullopt}, {endgueltig("b"), std::nullopt}} << QStringLiteral("a");
        // An empty final is a success with an empty text, not an error.
        QTest::newRow("empty text is a text") << Antworten {{endgueltig(""), std::nullopt}} << QString();
    }
    void antworten()
    {
        QFETCH(Antworten, antworten);
        QFETCH(QString, ergebnis);
        FakeSpracherkennung erkennung;
        erkennung.dateiAntworten = antworten;
        LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
        const auto e = QCoro::waitFor(transcriber.transcribe(QStringLiteral("/tmp/aufnahme.wav")));
        QCOMPARE(e ? *e : e.error().errorDescription(), ergebnis);
        // The file and the context phrases are handed over the same way however the recognition
        // ends.
        QCOMPARE(erkennung.protokoll().last(), QStringLiteral("datei(/tmp/aufnahme.wav, 19 Phrasen)"));
    }

    // A missing recogniser and one that is not available lead to the same message. The German row
    // leaves verfuegbar true, so that its failure comes from the missing recogniser alone.
    void nichtVerfuegbar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("verfuegbar");
        QTest::newRow("no recogniser for German") << QStringLiteral("de") << true;
        QTest::newRow("recogniser busy") << QStringLiteral("en") << false;
    }
    void nichtVerfuegbar()
    {
        QFETCH(QString, language);
        QFETCH(bool, verfuegbar);
        FakeSpracherkennung erkennung;
        erkennung.verfuegbar = verfuegbar;
        LokalTranscriber transcriber(erkennung, language);
        // The folder named is that of the full locale: for "de" the message ends in "models/de-DE
        // legen …".
        QCOMPARE(QCoro::waitFor(transcriber.transcribe(QStringLiteral("/tmp/x.wav"))).error().errorDescription(),
            QStringLiteral("Kein Sprachmodell für diese Sprache auf diesem Computer – bitte eines in den Ordner "
                           "~/.local/share/velodikt/models/")
                + LokalTranscriber::locale(language) + QStringLiteral(" legen oder eine andere Engine wählen."));
    }

    // The phrases are pinned by count and by samples from the start, the middle and the end. Their
    // number also stands in the log entry expected by antworten(), so a longer list needs both
    // places changed.
    void phrasenFest()
    {
        const QStringList& p = LokalTranscriber::kontextPhrasen();
        QCOMPARE(p.size(), 19);
        QCOMPARE(p.first(), QStringLiteral("OKNOPLAST"));
        QCOMPARE(p[4], QStringLiteral("Innenausbau Wendrath"));
        QCOMPARE(p.last(), QStringLiteral("Rollladenkasten"));
    }
};

QTEST_GUILESS_MAIN(TestLokalTranscriber)
#include "tst_lokaltranscriber.moc"
