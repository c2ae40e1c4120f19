/*
 * Feeds synthetic audio buffers to a level meter and checks the displayed value between 0 and 1.
 * The static conversion is tested by table, while the smoothing over time goes through the object:
 * buffers are measured on a second thread and the results collected by a signal handler on the
 * test's thread.
 */
#include "ui/PegelAnzeige.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <cmath>
#include <limits>

namespace {

// A buffer whose first channel holds a constant amplitude; the other channels are loud.
AudioBufferKopie konstant(float amplitude, int kanaele = 2, qsizetype frames = 4096)
{
    AudioBufferKopie b {{48000, kanaele}, std::vector<float>(size_t(frames * kanaele), 1.0f)};
    // The sign alternates from frame to frame, so the channel swings around zero while its
    // magnitude stays the same.
    for (qsizetype i = 0; i < frames; ++i)
        b.samples[size_t(i * kanaele)] = (i % 2 ? -1 : 1) * amplitude;
    return b;
}

float db(float dbfs)
{
    return std::pow(10.0f, dbfs / 20.0f);
}

} // namespace

class TestPegelAnzeige : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void level_data()
    {
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<float>("level");
        QTest::newRow("0 dBFS") << 1.0f << 1.0f;
        QTest::newRow("above full scale") << 2.0f << 1.0f;
        // The scale is linear in decibels over a range of 50: (-25 + 50) / 50 = 0.5.
        QTest::newRow("-25 dBFS") << db(-25) << 0.5f;
        QTest::newRow("-50 dBFS") << db(-50) << 0.0f;
        QTest::newRow("-80 dBFS") << db(-80) << 0.0f;
        QTest::newRow("silence") << 0.0f << 0.0f;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 0.0f;
    }
    void level()
    {
        QFETCH(float, amplitude);
        QFETCH(float, level);
        QVERIFY(std::abs(PegelAnzeige::level(konstant(amplitude).ansicht()) - level) < 1e-4f);
    }

    void leereBuffer()
    {
        PegelAnzeige anzeige;
        QSignalSpy spy(&anzeige, &PegelAnzeige::pegelChanged);
        anzeige.setPegel(0.5f);
        // Buffers with no frames, no channels or no samples must leave the 0.5 set above untouched
        // instead of reading as silence.
        anzeige.messen(konstant(1.0f, 2, 0).ansicht());
        anzeige.messen(AudioBuffer {{48000, 0}, nullptr, 4096});
        anzeige.messen(AudioBuffer {{48000, 1}, nullptr, 4096});
        QCoreApplication::processEvents();
        QCOMPARE(anzeige.pegel(), 0.5f);
    }

    void steigtSofortFaelltLangsam()
    {
        PegelAnzeige anzeige;
        const auto laut = konstant(1.0f);
        const auto still = konstant(0.0f);
        // From the capture thread, as the recorder calls it.
        QThread* aufnahme = QThread::create([&] {
            anzeige.messen(laut.ansicht());
            anzeige.messen(still.ansicht());
            anzeige.messen(still.ansicht());
            anzeige.messen(konstant(db(-25)).ansicht());
        });
        QList<float> verlauf;
        // The handler reads the level on delivery, so four distinct values require each
        // measurement to be applied separately.
        connect(&anzeige, &PegelAnzeige::pegelChanged, this, [&] { verlauf << anzeige.pegel(); });
        aufnahme->start();
        QVERIFY(aufnahme->wait());
        delete aufnahme;
        QTRY_COMPARE(verlauf.size(), 4);
        QCOMPARE(verlauf[0], 1.0f);
        QCOMPARE(verlauf[1], 0.7f);
        QVERIFY(std::abs(verlauf[2] - 0.49f) < 1e-6f);
        // Silence multiplies by 0.7 (1, 0.7, 0.49); 0.5 lies above the decayed 0.343 and is taken
        // at once.
        QVERIFY(std::abs(verlauf[3] - 0.5f) < 1e-4f);
    }
};

QTEST_GUILESS_MAIN(TestPegelAnzeige)
#include "tst_pegelanzeige.moc"
