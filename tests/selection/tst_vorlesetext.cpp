// The parts a text is read aloud in.
#include "core/Text.h"
#include "selection/Vorlesetext.h"

#include <QTest>

class TestVorlesetext : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Parts by user-perceived characters: lengths of the parts for a text.
    void zerlegen_data()
    {
        // A sentence of exactly n characters, ending in ". ".
        const auto satz = [](int n) -> QString {
            return QStringLiteral("A") + QString(n - 3, QLatin1Char('a')) + QStringLiteral(". ");
        };
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("laengen");
        QTest::newRow("drei kurze Sätze, ein Teil") << satz(80) + satz(70) + satz(50) << QList<qsizetype> {200};
        QTest::newRow("erster Teil höchstens 250") << satz(200) + satz(100) << QList<qsizetype> {200, 100};
        QTest::newRow("danach bis 1200") << satz(240) + satz(230) + satz(230) + satz(230) + satz(230) + satz(230)
                + satz(100) << QList<qsizetype> {240, 1150, 100};
        QTest::newRow("ein Wort von 3000 Zeichen")
            << QString(3000, QLatin1Char('x')) << QList<qsizetype> {250, 1200, 1200, 351};
        QTest::newRow("nur Leerraum") << QStringLiteral("  \n\t \n") << QList<qsizetype> {};
        QTest::newRow("leer") << QString() << QList<qsizetype> {};
        QString daumen;
        for (int i = 0; i < 260; ++i)
            daumen += QStringLiteral("👍🏽");
        QTest::newRow("Zeichen, nicht Code-Einheiten") << daumen << QList<qsizetype> {250, 11};
    }
    void zerlegen()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, laengen);
        QList<qsizetype> ist;
        for (const QString& teil : Vorlesetext::zerlegen(text))
            ist << Text::zeichenAnzahl(teil);
        QCOMPARE(ist, laengen);
    }

    // A sentence longer than 250 characters made of words: the first part ends at a word,
    // each word carried with one space; nothing is lost.
    void langerSatzAnWortgrenzen()
    {
        QStringList woerter;
        for (int i = 0; i < 60; ++i)
            woerter << QStringLiteral("Wort%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString satz = woerter.join(QLatin1Char(' ')); // 60 × 6 + 59 = 419 characters
        const QStringList teile = Vorlesetext::zerlegen(satz);
        QCOMPARE(teile.size(), 2);
        QVERIFY(Text::zeichenAnzahl(teile[0]) <= 250);
        QVERIFY(teile[0].endsWith(QStringLiteral(" ")));
        QVERIFY(teile[0].startsWith(QStringLiteral("Wort00 Wort01 ")));
        QCOMPARE(QString(teile.join(QString())).trimmed(), satz);
    }
};

QTEST_GUILESS_MAIN(TestVorlesetext)
#include "tst_vorlesetext.moc"
