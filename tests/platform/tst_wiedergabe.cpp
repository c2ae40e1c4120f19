// Playback, the bell and the on-device voice against the test sound server: what reaches
// the speakers' monitor is what was played.
#include "Mitschnitt.h"
#include "platform/Wav.h"
#include "platform/linux/CanberraSignalton.h"
#include "platform/linux/EspeakStimme.h"
#include "platform/linux/PulseWiedergabe.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace {

// A mono WAV with a peak of 12000. For 0.4 s at 24000 Hz that is 9600 samples in 19200 bytes. The
// low peak leaves room for two such tones to add up to 24000 without clipping, which the overlap
// test relies on.
QByteArray ton(double sekunden, double hertz = 1000, int rate = 24000)
{
    QByteArray pcm;
    const int n = int(sekunden * rate);
    pcm.resize(n * 2);
    for (int i = 0; i < n; ++i)
        qToLittleEndian(qint16(12000 * std::sin(2 * M_PI * hertz * i / rate)), pcm.data() + 2 * i);
    return wavAusPcm16(pcm, quint32(rate));
}

} // namespace

// The tests play through the code under test and let a Mitschnitt record at the same time. Each
// notes the sample count before playing and judges just what came after it.
class TestWiedergabe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run under scripts/start-test-services");
    }

    void spieltGanzUndMeldetDasEndeDanach()
    {
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        PulseWiedergabe wiedergabe;
        auto abspielung = wiedergabe.abspielung(ton(0.4));
        QVERIFY(abspielung);
        // Connected before play(), so the signal can't be missed.
        QSignalSpy ende(abspielung.get(), &Abspielung::beendet);
        const qsizetype vorher = mitschnitt.anzahl();
        QElapsedTimer uhr;
        uhr.start();
        QVERIFY(abspielung->play());
        QTRY_VERIFY_WITH_TIMEOUT(!ende.isEmpty(), 10000);
        // Reported when heard, not when handed over.
        QVERIFY2(uhr.elapsed() >= 380, qPrintable(QString::number(uhr.elapsed())));
        // The argument is true for a sound that was played to its end.
        QCOMPARE(ende.first().first().toBool(), true);
        // Heard once, whole.
        QVERIFY(mitschnitt.weitere(0.3));
        // 0.4 s of tone must lie between 0.3 and 0.45 s: a sound cut short falls below, one played
        // twice would reach 0.8.
        const qsizetype laut = mitschnitt.laut(vorher);
        QVERIFY2(laut > 0.3 * Mitschnitt::rate && laut < 0.45 * Mitschnitt::rate, qPrintable(QString::number(laut)));
        // Checked after the extra 0.3 s, so a second report in that time would be caught too.
        QCOMPARE(ende.size(), 1);
    }

    void stopSchweigtSofortUndMeldetNichts()
    {
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        PulseWiedergabe wiedergabe;
        // Ten seconds, so the sound can't end by itself while the test runs.
        auto abspielung = wiedergabe.abspielung(ton(10));
        QSignalSpy ende(abspielung.get(), &Abspielung::beendet);
        const qsizetype vorher = mitschnitt.anzahl();
        QVERIFY(abspielung->play());
        // The tone must really be heard before it is stopped; otherwise the silence afterwards
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(mitschnitt.laut(vorher) > 1600, 10000);
        abspielung->stop();
        const qsizetype gestoppt = mitschnitt.anzahl();
        // Of these 0.5 s the first 0.2 s are passed over as latency (rate / 5), which leaves 0.3 s
        // that must be silent.
        QVERIFY(mitschnitt.weitere(0.5));
        // What was already on its way through the monitor (its latency) may still come in.
        QCOMPARE(mitschnitt.laut(gestoppt + Mitschnitt::rate / 5), 0);
        QVERIFY(ende.isEmpty());
    }

    void eineVergesseneAbspielungVerstummt()
    {
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        PulseWiedergabe wiedergabe;
        auto abspielung = wiedergabe.abspielung(ton(10));
        const qsizetype vorher = mitschnitt.anzahl();
        QVERIFY(abspielung->play());
        QTRY_VERIFY_WITH_TIMEOUT(mitschnitt.laut(vorher) > 1600, 10000);
        // Dropping the object without stop() has to end the sound just the same.
        abspielung.reset();
        const qsizetype weg = mitschnitt.anzahl();
        QVERIFY(mitschnitt.weitere(0.5));
        QCOMPARE(mitschnitt.laut(weg + Mitschnitt::rate / 5), 0);
    }

    void nacheinanderOhneUeberlappung()
    {
        // The second sound starts when the first one's end was reported: never both at once.
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        PulseWiedergabe wiedergabe;
        // Both are made up front, so the second one exists, unplayed, while the first is heard.
        auto erste = wiedergabe.abspielung(ton(0.3, 500));
        auto zweite = wiedergabe.abspielung(ton(0.3, 2000));
        QSignalSpy ende1(erste.get(), &Abspielung::beendet);
        QSignalSpy ende2(zweite.get(), &Abspielung::beendet);
        const qsizetype vorher = mitschnitt.anzahl();
        QVERIFY(erste->play());
        QTRY_VERIFY_WITH_TIMEOUT(!ende1.isEmpty(), 10000);
        QVERIFY(zweite->play());
        QTRY_VERIFY_WITH_TIMEOUT(!ende2.isEmpty(), 10000);
        QVERIFY(mitschnitt.weitere(0.3));
        // Two tones of 0.3 s, not summed: the loudest sample stays that of one tone.
        const auto& s = mitschnitt.samples();
        // Widened to int before abs(), so that -32768 has a positive counterpart.
        int spitze = 0;
        for (qsizetype i = vorher; i < s.size(); ++i)
            spitze = std::max(spitze, std::abs(int(s[i])));
        // One tone peaks at 12000, two at once could come near 24000; 14000 tells them apart and
        // allows for some resampling overshoot.
        QVERIFY2(spitze < 14000, qPrintable(QString::number(spitze)));
        // Together the two tones last 0.6 s, and the limits are 0.4 and 0.65 s.
        const qsizetype laut = mitschnitt.laut(vorher);
        // (A machine under load may drop a few samples of the monitor, never add any.)
        QVERIFY2(laut > 0.4 * Mitschnitt::rate && laut < 0.65 * Mitschnitt::rate, qPrintable(QString::number(laut)));
    }

    void unspielbar_data()
    {
        QTest::addColumn<QByteArray>("daten");
        QTest::newRow("leer") << QByteArray();
        QTest::newRow("kein WAV") << QByteArray("Keine Audiodaten, nur Text.");
        // 30 bytes end in the middle of the 44-byte header, before the data chunk.
        QTest::newRow("Kopf abgeschnitten") << ton(0.1).left(30);
        QByteArray ohneKanaele = ton(0.1);
        // Byte 22 holds the channel count and byte 24 the rate. Everything else stays valid, so
        // each row tests that one field; a decoder dividing by either would divide by zero.
        qToLittleEndian(quint16(0), ohneKanaele.data() + 22);
        QTest::newRow("null Kanäle") << ohneKanaele;
        QByteArray ohneRate = ton(0.1);
        qToLittleEndian(quint32(0), ohneRate.data() + 24);
        QTest::newRow("Rate null") << ohneRate;
    }
    void unspielbar()
    {
        QFETCH(QByteArray, daten);
        PulseWiedergabe wiedergabe;
        // Bad data is refused when the playback is made, not first at play().
        QVERIFY(!wiedergabe.abspielung(daten));
    }

    // A valid header without samples is the other case: the object is made, but play() returns
    // false.
    void ohneSamplesStartetNichts()
    {
        PulseWiedergabe wiedergabe;
        auto abspielung = wiedergabe.abspielung(wavAusPcm16({}, 24000));
        QVERIFY(abspielung);
        QVERIFY(!abspielung->play());
    }

    void signaltonIstZuHoeren()
    {
        Mitschnitt mitschnitt;
        QVERIFY(mitschnitt.starten());
        int ersatz = 0;
        // The callback only counts. The bell must be heard on the monitor with the count still at
        // 0, so the sound can't be owed to the callback.
        CanberraSignalton signalton([&] { ++ersatz; });
        const qsizetype vorher = mitschnitt.anzahl();
        signalton.beep();
        QTRY_VERIFY_WITH_TIMEOUT(mitschnitt.laut(vorher, 300) > 200, 10000);
        QCOMPARE(ersatz, 0);
    }

    void geraeteStimme_data()
    {
        QTest::addColumn<QString>("sprache");
        QTest::addColumn<QString>("text");
        QTest::newRow("deutsch") << QStringLiteral("de") << QStringLiteral("Guten Tag, hier spricht Velodikt.");
        QTest::newRow("englisch") << QStringLiteral("en") << QStringLiteral("Good morning, this is Velodikt.");
        // An unknown language code must still give speech and not an error.
        QTest::newRow("unbekannte Sprache spricht deutsch") << QStringLiteral("xx") << QStringLiteral("Grüß Gott.");
    }
    void geraeteStimme()
    {
        QFETCH(QString, sprache);
        QFETCH(QString, text);
        EspeakStimme stimme;
        // sprechen() is a coroutine; waitFor() runs the event loop until it has finished.
        const std::optional<std::expected<WavDatei, Fehler>> ergebnis = QCoro::waitFor(stimme.sprechen(text, sprache));
        // error() may be called only when there is no value, hence the condition in the message.
        QVERIFY2(ergebnis->has_value(), ergebnis->has_value() ? "" : qPrintable(ergebnis->error().errorDescription()));
        const auto klang = PulseWiedergabe::dekodieren((*ergebnis)->daten);
        QVERIFY(klang);
        // With one channel, the sample count divided by the rate is the length in seconds.
        QCOMPARE(klang->kanaele, 1);
        const double sekunden = double(klang->samples.size()) / klang->rate;
        QVERIFY2(sekunden > 0.3 && sekunden < 10, qPrintable(QString::number(sekunden)));
        float spitze = 0;
        for (float x : klang->samples)
            spitze = std::max(spitze, std::abs(x));
        // A file of the right length could still be silent; the peak rules that out.
        QVERIFY(spitze > 0.1f);
    }

    void gleichzeitigeAnfragenLaufenNacheinander()
    {
        EspeakStimme stimme;
        // Both requests are made before either is awaited, so the second arrives while the first
        // may still be at work.
        auto eins = stimme.sprechen(QStringLiteral("Eins."), QStringLiteral("de"));
        auto zwei = stimme.sprechen(QStringLiteral("Two."), QStringLiteral("en"));
        const auto a = QCoro::waitFor(std::move(eins));
        const auto b = QCoro::waitFor(std::move(zwei));
        QVERIFY(a.has_value() && b.has_value());
        // Different texts must give different audio: neither request may receive the other's
        // result.
        QVERIFY(a->daten != b->daten);
    }
};

QTEST_GUILESS_MAIN(TestWiedergabe)
#include "tst_wiedergabe.moc"
