// Real recognition with PocketSphinx's English model on the recordings that Debian's
// pocketsphinx-testdata ships, through the same transcribers the dictation engine uses.
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/SndfileDatei.h"
#include "platform/linux/SoxrKonverter.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/LiveTranscriber.h"
#include "recognition/LokalTranscriber.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <mutex>
#include <soxr.h>

namespace {

// Ends in a slash because file names are appended directly.
const QString daten = QStringLiteral("/usr/share/pocketsphinx/test/data/");

// Share of the reference words that the hypothesis has, in order (longest common subsequence).
double treffer(const QString& referenz, const QString& hypothese)
{
    // Words are compared exactly, including case. Extra words in the hypothesis cost nothing: only
    // reference words that are absent or out of order lower the share.
    const QStringList r = referenz.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList h = hypothese.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // l[i][j] is the number of common words in order among the first i of `r` and the first j of
    // `h`. The extra row and column 0 stay zero and spare the loop its edge cases. For "ten of
    // clubs" against "ten clubs" the last cell is 2, which gives 2/3.
    std::vector<std::vector<int>> l(size_t(r.size() + 1), std::vector<int>(size_t(h.size() + 1)));
    for (qsizetype i = 1; i <= r.size(); ++i)
        for (qsizetype j = 1; j <= h.size(); ++j)
            l[i][j] = r[i - 1] == h[j - 1] ? l[i - 1][j - 1] + 1 : std::max(l[i - 1][j], l[i][j - 1]);
    // An empty reference counts as 0, which also avoids dividing by zero.
    return r.isEmpty() ? 0 : double(l[r.size()][h.size()]) / double(r.size());
}

} // namespace

// The recognition tests share m_erkennung, while tests that count loaded decoders build their own,
// so that other tests cannot change the counts. m_ordner holds converted recordings and also
// serves as the user's data folder; it is removed with the object.
class TestPocketSphinx : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;
    GeraeteErkennung m_erkennung {std::make_shared<PocketSphinxModelle>()};

    // The recording as the microphone would deliver it: 48 kHz, stereo, 32-bit float.
    QString wieVomMikrofon(const QString& quelle)
    {
        // "cards/001.wav" becomes "001-48k.wav" in the temporary folder. The folder of the source
        // is dropped, so sources need different base names to get different files.
        const QString ziel = m_ordner.filePath(QFileInfo(quelle).completeBaseName() + QStringLiteral("-48k.wav"));
        QProcess sox;
        // sox goes by position: the format options before the target describe the target, and the
        // volume effect has to follow it.
        sox.start(QStringLiteral("sox"),
            {quelle, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"),
                QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                ziel, QStringLiteral("vol"), QStringLiteral("0.8")});
        sox.waitForFinished();
        return ziel;
    }

private Q_SLOTS:
    // Long recordings are converted a second at a time: the result is the same as converting
    // the whole recording at once.
    void inStueckenWieAmStueck()
    {
        // Feeds a synthetic stereo signal to the converter in pieces and compares the outcome with
        // a single soxr call on a mono mix made by hand.
        const AudioFormat von {48000, 2};
        const AudioFormat nach {16000, 1};
        // 2.5 seconds are 120000 frames, or 240000 floats in stereo. The pieces are then 48000,
        // 48000 and 24000 frames, so a short last piece is covered too.
        std::vector<float> proben(size_t(2.5 * 48000) * 2);
        for (size_t i = 0; i < proben.size() / 2; ++i) {
            // The left channel sweeps from 200 Hz up to 4700 Hz, the right one holds 3000 Hz.
            // Different channels make a wrong mix show up, and both stay below the 8000 Hz that 16
            // kHz audio can carry.
            const double t = double(i) / 48000;
            proben[2 * i] = float(0.4 * std::sin(2 * M_PI * (200 + 900 * t) * t));
            proben[2 * i + 1] = float(0.2 * std::sin(2 * M_PI * 3000 * t));
        }
        // One converter serves all pieces: it has to carry its filter state across their borders,
        // or the joins would differ from the single pass.
        const auto konverter = SoxrKonverter::fuerDatei(von, nach);
        QVERIFY(konverter);
        std::vector<std::int16_t> stuecke;
        // `ab` counts frames, while the data pointer counts floats, hence the factor 2 below.
        for (size_t ab = 0; ab < proben.size() / 2; ab += 48000) {
            const qsizetype frames = qsizetype(std::min<size_t>(48000, proben.size() / 2 - ab));
            const auto teil = konverter->convert(AudioBuffer {von, proben.data() + 2 * ab, frames});
            QVERIFY(teil);
            stuecke.insert(stuecke.end(), teil->begin(), teil->end());
        }
        // A resampler holds back some output until it knows the input has ended. Without this last
        // step the pieces would come out shorter than the whole.
        const auto rest = konverter->rest();
        QVERIFY(rest);
        stuecke.insert(stuecke.end(), rest->begin(), rest->end());

        // The reference mixes down by averaging both channels, so the converter has to do the same
        // to match.
        std::vector<float> mono(proben.size() / 2);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = (proben[2 * i] + proben[2 * i + 1]) / 2;
        // 120000 frames at a third of the rate make about 40000; the 1024 extra leave room. soxr
        // reports how many it wrote, and the vector is cut to that.
        std::vector<std::int16_t> ganz(mono.size() / 3 + 1024);
        size_t geschrieben = 0;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        // By default soxr adds dither noise when it writes 16-bit samples, which could push the
        // two results further apart than the one step allowed below.
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t qualitaet = soxr_quality_spec(SOXR_MQ, 0);
        // soxr returns an error text, or null on success, hence the negation.
        QVERIFY(!soxr_oneshot(48000, 16000, 1, mono.data(), mono.size(), nullptr, ganz.data(), ganz.size(),
            &geschrieben, &io, &qualitaet, nullptr));
        ganz.resize(geschrieben);
        // Has to come before the loop, which uses one index for both vectors.
        QCOMPARE(stuecke.size(), ganz.size());
        int abstand = 0;
        for (size_t i = 0; i < ganz.size(); ++i)
            abstand = std::max(abstand, std::abs(int(stuecke[i]) - int(ganz[i])));
        // One step of the 16-bit scale is tolerated for rounding; on failure the largest
        // difference is printed.
        QVERIFY2(abstand <= 1, qPrintable(QString::number(abstand)));
    }

    // Qt Test calls this before the first test, wherever it stands in the class.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(daten + QStringLiteral("cards/001.wav")), "pocketsphinx-testdata is not installed");
        QVERIFY2(PocketSphinxModelle::modell(QStringLiteral("en-US")), "the English model is not installed");
        // Moves the user's data folder into the temporary one, so models installed by whoever runs
        // the tests play no part. eigenesModell() puts its model below this same "daten" folder.
        qputenv("XDG_DATA_HOME", m_ordner.filePath(QStringLiteral("daten")).toLocal8Bit());
    }

    // `mindestens` is the share treffer() must reach. 1.0 demands every word in order; 0.8 of the
    // eight words in the first Austen sentence means at least 7, and 0.7 of the 18 in the second
    // means at least 13.
    void dateiErkennung_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("mindestens");
        QTest::newRow("ten of clubs") << QStringLiteral("cards/001.wav") << QStringLiteral("ten of clubs") << 1.0;
        QTest::newRow("seven of clubs") << QStringLiteral("cards/003.wav") << QStringLiteral("seven of clubs") << 1.0;
        QTest::newRow("three cards") << QStringLiteral("cards/005.wav")
                                     << QStringLiteral("eight of spades four of clubs seven of hearts") << 1.0;
        QTest::newRow("austen, amiable") << QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0930.wav")
                                         << QStringLiteral("he might even have been made amiable himself") << 0.8;
        QTest::newRow("austen, married")
            << QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0920.wav")
            << QStringLiteral(
                   "had he married a more amiable woman he might have been made still more respectable than he was")
            << 0.7;
    }
    void dateiErkennung()
    {
        QFETCH(QString, datei);
        QFETCH(QString, text);
        QFETCH(double, mindestens);
        // Only the language is given, though the installed model is for "en-US": finding a fitting
        // locale is part of what is tested.
        LokalTranscriber transcriber(m_erkennung, QStringLiteral("en"));
        const auto ergebnis = QCoro::waitFor(transcriber.transcribe(daten + datei));
        // The message may be evaluated even when the check passes, and error() may only be called
        // on a failure, hence the condition.
        QVERIFY2(ergebnis, ergebnis ? "" : qPrintable(ergebnis.error().errorDescription()));
        // On failure the recognised text is printed, which tells more than the share.
        QVERIFY2(treffer(text, *ergebnis) >= mindestens, qPrintable(*ergebnis));
    }

    void dateiVomMikrofon()
    {
        // Runs a card recording in the microphone's format through the file path. The text must
        // match exactly, so the extra conversion may not cost a word.
        LokalTranscriber transcriber(m_erkennung, QStringLiteral("en"));
        const auto ergebnis
            = QCoro::waitFor(transcriber.transcribe(wieVomMikrofon(daten + QStringLiteral("cards/001.wav"))));
        QCOMPARE(ergebnis.value(), QStringLiteral("ten of clubs"));
    }

    // A long recording reports how much of it has been heard, rising, short of 100 %.
    void fortschrittLangerAufnahmen()
    {
        const QString lang = m_ordner.filePath(QStringLiteral("lang.wav"));
        // Generates 125 seconds of silence from sox's null input: progress depends on length, not
        // on speech.
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                         QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), lang, QStringLiteral("trim"),
                         QStringLiteral("0"), QStringLiteral("125")}),
            0);
        std::mutex sperre;
        QList<int> gemeldet;
        LokalTranscriber transcriber(m_erkennung, QStringLiteral("en"));
        // The list is guarded by a mutex, so the callback may come from another thread.
        transcriber.setFortschritt([&](int prozent) {
            std::lock_guard g(sperre);
            gemeldet << prozent;
        });
        const auto ergebnis = QCoro::waitFor(transcriber.transcribe(lang));
        QVERIFY(ergebnis);
        // Taken only after the wait; holding it earlier would block the callback and with it the
        // recognition.
        std::lock_guard g(sperre);
        QVERIFY2(gemeldet.size() >= 50, qPrintable(QString::number(gemeldet.size())));
        // The end is told by the result itself, so 100 is never reported.
        QVERIFY(gemeldet.first() >= 0 && gemeldet.last() <= 99);
        QVERIFY(std::is_sorted(gemeldet.cbegin(), gemeldet.cend()));
        // A set drops duplicates, so equal sizes mean no percentage came twice. 3, 3, 4 would pass
        // the sorting check but leave only two entries here.
        QCOMPARE(QSet<int>(gemeldet.cbegin(), gemeldet.cend()).size(), gemeldet.size());
    }

    // A meeting is stored as 16-bit mono to save space; it must be heard the same.
    void besprechungsDateiWieFliesskomma_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::newRow("three cards") << QStringLiteral("cards/005.wav");
        QTest::newRow("austen") << QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0920.wav");
    }
    void besprechungsDateiWieFliesskomma()
    {
        // Writes the same audio once as stereo float and once as 16-bit mono, then requires the
        // same text from both.
        QFETCH(QString, datei);
        const QString fliesskomma = wieVomMikrofon(daten + datei);
        const auto audio = SndfileDatei::lesen(fliesskomma);
        QVERIFY(audio);
        const QString pcm16 = m_ordner.filePath(QStringLiteral("besprechung.wav"));
        {
            // The block limits the life of the writer: the file has to be closed before it is read
            // back and measured below.
            auto ziel = SndfileDatei::oeffnen(pcm16, audio->format, AudioDateiArt::pcm16Mono);
            QVERIFY(ziel);
            // In the capture's buffer size, as the recorder writes.
            for (qsizetype i = 0; i < audio->frames(); i += 4096) {
                // The last block is shorter: 10000 frames would be written as 4096, 4096 and 1808.
                // The offset is doubled because the samples of both channels alternate.
                const qsizetype n = std::min<qsizetype>(4096, audio->frames() - i);
                QVERIFY((*ziel)->write({audio->format, audio->samples.data() + i * 2, n}));
            }
        }
        const auto gespeichert = SndfileDatei::lesen(pcm16);
        // Only the channels are reduced; the sample rate and the number of frames stay as they
        // were.
        QCOMPARE(gespeichert->format, (AudioFormat {48000, 1}));
        QCOMPARE(gespeichert->frames(), audio->frames());
        // A plain WAV header takes 44 bytes and each mono frame 2, so one second at 48 kHz makes
        // 96044 bytes. Any further chunk in the file would break the sum.
        QCOMPARE(QFileInfo(pcm16).size(), 44 + 2 * audio->frames());

        LokalTranscriber transcriber(m_erkennung, QStringLiteral("en"));
        const auto erwartet = QCoro::waitFor(transcriber.transcribe(fliesskomma));
        const auto gehoert = QCoro::waitFor(transcriber.transcribe(pcm16));
        // Two empty texts would be equal as well, so the comparison below needs this check to mean
        // anything.
        QVERIFY(!erwartet.value().isEmpty());
        QCOMPARE(gehoert.value(), erwartet.value());
    }

    // The bar for the long sentence is lower than for files: 0.6 of 18 words means at least 11.
    void liveErkennung_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("mindestens");
        QTest::newRow("ten of clubs") << QStringLiteral("cards/001.wav") << QStringLiteral("ten of clubs") << 1.0;
        QTest::newRow("austen")
            << QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0920.wav")
            << QStringLiteral(
                   "had he married a more amiable woman he might have been made still more respectable than he was")
            << 0.6;
    }
    void liveErkennung()
    {
        QFETCH(QString, datei);
        QFETCH(QString, text);
        QFETCH(double, mindestens);
        const auto audio = SndfileDatei::lesen(wieVomMikrofon(daten + datei));
        QVERIFY(audio);
        // The loop below relies on two channels when it cuts the samples into buffers.
        QCOMPARE(audio->format, (AudioFormat {48000, 2}));

        std::mutex mutex;
        QStringList laufend;
        LiveTranscriber live(
            m_erkennung, QStringLiteral("en"), QStringLiteral("Zarge, clubs, OKNOPLAST"), [&](QString t) {
                // Keeps each running text in order of arrival; the lock allows calls from another
                // thread while this one appends audio.
                std::lock_guard sperre(mutex);
                laufend << t;
            });
        // In the microphone's buffers, as the recorder hands them over.
        for (qsizetype i = 0; i < audio->frames(); i += 4096) {
            const qsizetype n = std::min<qsizetype>(4096, audio->frames() - i);
            // Each buffer gets its own copy of the samples. Both ends of the range are frame
            // positions times two channels.
            live.append(AudioBufferKopie {audio->format,
                std::vector<float>(audio->samples.begin() + i * 2, audio->samples.begin() + (i + n) * 2)});
        }
        // Ends the input and waits for the final text, so it must come after the last append().
        const auto ergebnis = QCoro::waitFor(live.finish());
        QVERIFY2(ergebnis, ergebnis ? "" : qPrintable(ergebnis.error().errorDescription()));
        QVERIFY2(treffer(text, *ergebnis) >= mindestens, qPrintable(*ergebnis));
        std::lock_guard sperre(mutex);
        // Two or more texts show that the callback reported along the way and not just once.
        QVERIFY(laufend.size() >= 2);
        // The last running text must already be the final one, apart from spaces at its ends.
        QCOMPARE(laufend.last().trimmed(), *ergebnis);
    }

    void ohneDeutschesModell()
    {
        // The language has no model here, so the user must get a message that names the folder
        // where one belongs. The expected path is built from the current data folder, which
        // initTestCase() has moved.
        LokalTranscriber transcriber(m_erkennung, QStringLiteral("de"));
        QCOMPARE(
            QCoro::waitFor(transcriber.transcribe(daten + QStringLiteral("cards/001.wav"))).error().errorDescription(),
            QStringLiteral("Kein Sprachmodell für diese Sprache auf diesem Computer – bitte eines in den Ordner ")
                + QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + QStringLiteral("/velodikt/models/de-DE legen oder eine andere Engine wählen."));
        // Shown to the user with their home folder as "~".
        const QByteArray vorher = qgetenv("XDG_DATA_HOME");
        // The folder is looked up on each call, so changing the variable takes effect at once. A
        // path inside the home folder is needed to see it shortened.
        qputenv("XDG_DATA_HOME", QDir::homePath().toLocal8Bit() + "/.local/share");
        QCOMPARE(
            m_erkennung.modellOrdner(QStringLiteral("de-DE")), QStringLiteral("~/.local/share/velodikt/models/de-DE"));
        // Must be put back, or eigenesModell() would place its model in one folder while the
        // lookup searches another.
        qputenv("XDG_DATA_HOME", vorher);
        // Without any audio and without a callback, finish() still has to return the error.
        LiveTranscriber live(m_erkennung, QStringLiteral("de"), QString(), {});
        QCOMPARE(QCoro::waitFor(live.finish()).error().errorDescription(),
            QStringLiteral("Velo Live: Sprache „de“ wird von der Erkennung auf diesem Computer nicht unterstützt."));
    }

    // The model loads when a key goes down. A recording handed over while it is still loading
    // waits for that load, not for a second one, and is recognised whole; the next one finds
    // the decoder kept.
    void aufnahmeWaehrendDesLadens()
    {
        // The long keep time rules out that a decoder is freed and loaded again during the test.
        // `geladen` is the number of decoders in memory now, `ladungen` the number of loads so
        // far.
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>(), std::chrono::minutes(10)};
        QCOMPARE(erkennung.belegung().geladen, 0);
        erkennung.vorladen(QStringLiteral("en-US"));
        // Follows the preload without waiting, so the recording can arrive while the model is
        // still loading.
        LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
        const auto erstes = QCoro::waitFor(transcriber.transcribe(daten + QStringLiteral("cards/005.wav")));
        QCOMPARE(erstes.value(), QStringLiteral("eight of spades four of clubs seven of hearts"));
        // Preload and recording together made one load; a second one would show as 2.
        QCOMPARE(erkennung.belegung().ladungen, 1);
        erkennung.vorladen(QStringLiteral("en-US")); // a decoder is there: nothing to load
        const auto zweites = QCoro::waitFor(transcriber.transcribe(daten + QStringLiteral("cards/001.wav")));
        QCOMPARE(zweites.value(), QStringLiteral("ten of clubs"));
        // Still one load after a further preload and a further recording, both served by the
        // decoder kept from the first.
        QCOMPARE(erkennung.belegung().ladungen, 1);
        QCOMPARE(erkennung.belegung().geladen, 1);
    }

    // Unused for the keep time, the decoder is freed; the next key loads it again. One in use
    // is never freed, however long it takes.
    void freigabeNachDerHaltezeit()
    {
        // The short keep time lets the test see decoders being freed. The loads are followed by
        // number: the first dictation makes 1, the preload 2, and the dictation during the live
        // session 3.
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>(), std::chrono::milliseconds(300)};
        LokalTranscriber transcriber(erkennung, QStringLiteral("en"));
        QCOMPARE(QCoro::waitFor(transcriber.transcribe(daten + QStringLiteral("cards/001.wav"))).value(),
            QStringLiteral("ten of clubs"));
        // Freeing happens some time after the keep time has passed, so the value is polled for up
        // to 20 seconds instead of checked once.
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().geladen, 0, 20000);
        // Freeing lowers `geladen` but not `ladungen`, which only counts up.
        QCOMPARE(erkennung.belegung().ladungen, 1);

        erkennung.vorladen(QStringLiteral("en-US"));
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().ladungen, 2, 20000);
        QCOMPARE(QCoro::waitFor(transcriber.transcribe(daten + QStringLiteral("cards/003.wav"))).value(),
            QStringLiteral("seven of clubs"));

        // Live recognition holds its decoder for the whole session: a dictation meanwhile loads
        // a second one, which goes after the keep time while the session's stays.
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        // 4096 frames at 16 kHz are about a quarter of a second of silence, enough to make the
        // session take a decoder.
        live.append(AudioBufferKopie {{16000, 1}, std::vector<float>(4096, 0.0f)});
        // The dictation must not start earlier: it could take the free decoder itself, and no
        // third load would be needed.
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().frei, 0, 20000); // the session took the free one
        QCOMPARE(QCoro::waitFor(transcriber.transcribe(daten + QStringLiteral("cards/001.wav"))).value(),
            QStringLiteral("ten of clubs"));
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().ladungen, 3, 20000);
        // Two decoders were loaded; the one left belongs to the session, which has been idle for
        // longer than the keep time but still holds it.
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().geladen, 1, 20000);
        (void)QCoro::waitFor(live.finish());
        // Finishing uses the decoder the session already had. Once given back, it ages like any
        // other and is freed too.
        QCOMPARE(erkennung.belegung().ladungen, 3);
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().geladen, 0, 20000);
    }

    // A decoder given back stays loaded for the keep time while another one is busy: the
    // pool frees by age, not at once.
    void zurueckgegebenerBleibtGeladen()
    {
        // The counts further down hold only while the test stays within this minute after a
        // decoder is given back.
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>(), std::chrono::minutes(1)};
        const AudioBufferKopie stille {{16000, 1}, std::vector<float>(4096, 0.0f)};
        LiveTranscriber erste(erkennung, QStringLiteral("en"), QString(), {});
        erste.append(stille);
        // Waits for the first session to have its decoder before the second starts, so that each
        // step raises the count by exactly one.
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().geladen, 1, 20000);
        // Atomic because the callback may run on another thread while this one polls the count.
        std::atomic<int> texte {0};
        LiveTranscriber zweite(erkennung, QStringLiteral("en"), QString(), [&](QString) { ++texte; });
        zweite.append(stille);
        QTRY_COMPARE_WITH_TIMEOUT(erkennung.belegung().geladen, 2, 20000);

        // Gives the first decoder back to the pool, where its keep time starts, while the second
        // session still holds its own.
        QVERIFY(QCoro::waitFor(erste.finish()));
        // The second one recognises speech meanwhile: the pool's cleaner has had its turn.
        const auto audio = SndfileDatei::lesen(daten + QStringLiteral("cards/001.wav"));
        QVERIFY(audio);
        // This file is read as shipped, not converted to stereo, so the channel count comes from
        // the file and scales the offsets below.
        const qsizetype kanaele = audio->format.channels;
        for (qsizetype i = 0; i < audio->frames(); i += 4096) {
            const qsizetype n = std::min<qsizetype>(4096, audio->frames() - i);
            zweite.append(AudioBufferKopie {audio->format,
                std::vector<float>(audio->samples.begin() + i * kanaele, audio->samples.begin() + (i + n) * kanaele)});
        }
        // The first text proves that the second session has really worked on the audio before the
        // counts are checked.
        QTRY_VERIFY_WITH_TIMEOUT(texte > 0, 20000);
        // `geladen` covers decoders in use as well as idle ones, `frei` only the idle ones: here
        // one is busy and one waits.
        QCOMPARE(erkennung.belegung().geladen, 2);
        QCOMPARE(erkennung.belegung().frei, 1);
        QVERIFY(QCoro::waitFor(zweite.finish()));
        // Now both are idle, and neither has reached its keep time.
        QCOMPARE(erkennung.belegung().geladen, 2);
        QCOMPARE(erkennung.belegung().frei, 2);
    }

    void eigenesModell()
    {
        // A model the user put into the data folder serves its locale.
        const QString ordner = m_ordner.filePath(QStringLiteral("daten/velodikt/models/xx-XX"));
        QVERIFY(QDir().mkpath(ordner));
        // May be dereferenced without a check because initTestCase() has already made sure the
        // English model exists.
        const auto system = *PocketSphinxModelle::modell(QStringLiteral("en-US"));
        // A model folder is recognised by these three names: acoustic model, language model and
        // dictionary. Links to the English files are enough, so the invented locale "xx-XX" can
        // recognise an English recording.
        QVERIFY(QFile::link(system.akustik, ordner + QStringLiteral("/akustik")));
        QVERIFY(QFile::link(system.sprachmodell, ordner + QStringLiteral("/sprache.lm.bin")));
        QVERIFY(QFile::link(system.woerterbuch, ordner + QStringLiteral("/woerter.dict")));
        QVERIFY(m_erkennung.passendeLocale(QStringLiteral("xx-XX")));
        // No installed model belongs to this locale, so the right text can only come through the
        // linked folder.
        LokalTranscriber transcriber(m_erkennung, QStringLiteral("xx-XX"));
        QCOMPARE(QCoro::waitFor(transcriber.transcribe(daten + QStringLiteral("cards/003.wav"))).value(),
            QStringLiteral("seven of clubs"));
        // Not a way out of the models folder.
        QVERIFY(!m_erkennung.passendeLocale(QStringLiteral("../models/xx-XX")));
    }
};

// Sets up a QCoreApplication without a display; it supplies the event loop that QCoro::waitFor()
// and the polling checks depend on.
QTEST_GUILESS_MAIN(TestPocketSphinx)
#include "tst_pocketsphinx.moc"
