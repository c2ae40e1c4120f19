// A long recording cut into parts: every sample lands once and in order, no part is longer
// than allowed, and a part ends inside a pause whenever its last stretch has one.
#include "recognition/Teilschnitt.h"

#include <QTest>
#include <cmath>
#include <numbers>

namespace {

constexpr int rate = 1000; // samples a second: small, so a case stays small

// Speech as a loud tone, `laut` seconds, then `still` seconds of faint noise, repeated.
std::vector<std::int16_t> sprache(int mal, double laut, double still)
{
    std::vector<std::int16_t> proben;
    for (int i = 0; i < mal; ++i) {
        for (int n = 0; n < int(laut * rate); ++n)
            proben.push_back(std::int16_t(12000 * std::sin(2 * std::numbers::pi * 97 * n / rate)));
        for (int n = 0; n < int(still * rate); ++n)
            proben.push_back(std::int16_t((n * 7919) % 61 - 30));
    }
    return proben;
}

} // namespace

class TestTeilschnitt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void schneidet_data()
    {
        QTest::addColumn<int>("mal");
        QTest::addColumn<double>("laut");
        QTest::addColumn<double>("still");
        QTest::addColumn<int>("hoechstens"); // seconds
        QTest::addColumn<int>("stueck"); // samples handed in at a time
        QTest::addColumn<bool>("inPausen");
        QTest::newRow("shorter than a part") << 5 << 4.0 << 1.0 << 60 << 700 << true;
        QTest::newRow("exactly one part") << 12 << 4.0 << 1.0 << 60 << 1000 << true;
        QTest::newRow("sentences and pauses") << 36 << 4.0 << 1.0 << 100 << 333 << true;
        QTest::newRow("fed one sample at a time") << 36 << 4.0 << 1.0 << 100 << 1 << true;
        QTest::newRow("fed all at once") << 36 << 4.0 << 1.0 << 100 << 1000000 << true;
        QTest::newRow("many parts, short pauses") << 200 << 6.5 << 0.5 << 120 << 4096 << true;
        QTest::newRow("no pause at all") << 1 << 500.0 << 0.0 << 120 << 1000 << false;
    }
    void schneidet()
    {
        QFETCH(int, mal);
        QFETCH(double, laut);
        QFETCH(double, still);
        QFETCH(int, hoechstens);
        QFETCH(int, stueck);
        QFETCH(bool, inPausen);
        const std::vector<std::int16_t> eingang = sprache(mal, laut, still);
        std::vector<std::int16_t> ausgang;
        QList<std::int64_t> laengen {0};
        Teilschnitt schnitt(
            std::int64_t(hoechstens) * rate, rate,
            [&](std::span<const std::int16_t> teil) {
                ausgang.insert(ausgang.end(), teil.begin(), teil.end());
                laengen.last() += std::int64_t(teil.size());
            },
            [&] { laengen << 0; });
        for (size_t i = 0; i < eingang.size(); i += size_t(stueck))
            schnitt.feed(std::span(eingang).subspan(i, std::min(size_t(stueck), eingang.size() - i)));
        schnitt.ende();

        QVERIFY(ausgang == eingang);
        const std::int64_t grenze = std::int64_t(hoechstens) * rate;
        // As few parts as the length allows, give or take the stretch a cut is searched in.
        QCOMPARE(laengen.size(), qsizetype((std::int64_t(eingang.size()) + grenze - 1) / grenze));
        std::int64_t bisher = 0;
        for (qsizetype i = 0; i < laengen.size(); ++i) {
            QVERIFY2(laengen[i] > 0 && laengen[i] <= grenze, qPrintable(QString::number(i)));
            bisher += laengen[i];
            if (i + 1 == laengen.size())
                continue;
            // Of the pauses near the end, the latest: the part is as long as it may be.
            const double mindestens = inPausen ? grenze - (laut + still) * rate : grenze * 3 / 4;
            QVERIFY2(
                double(laengen[i]) >= mindestens, qPrintable(QStringLiteral("part %1: %2").arg(i + 1).arg(laengen[i])));
            if (!inPausen)
                continue;
            // Every cut is in a pause (not at its edge).
            const double imSatz = std::fmod(double(bisher) / rate, laut + still);
            QVERIFY2(imSatz > laut + 0.1 && imSatz < laut + still - 0.1,
                qPrintable(QStringLiteral("part %1 ends %2 s into its sentence").arg(i + 1).arg(imSatz)));
        }
    }
};

QTEST_APPLESS_MAIN(TestTeilschnitt)
#include "tst_teilschnitt.moc"
