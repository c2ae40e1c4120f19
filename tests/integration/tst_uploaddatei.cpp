/*
 * Synthesized WAV files, broken input and real speech go through UploadDatei::umwandeln, and the
 * returned bytes are checked down to header fields, length, level and pitch. A case writes its
 * input into the shared temporary folder or takes an installed recording, converts it with the one
 * PulseAudioSystem and recognizer kept for the whole class, and then looks at the three outcomes:
 * data, too large, or an error. Opus output cannot be judged from its bytes, so it is written back
 * to disk and decoded through the same reader the program uses. One case drives the Opus encoder
 * directly, without the converter, to pin lengths to the exact sample.
 */
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/UploadDatei.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <numbers>
#include <sndfile.h>

// Recordings converted for upload with the real libsndfile and libsoxr.
class TestUploadDatei : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;
    PulseAudioSystem m_audio;
    GeraeteErkennung m_erkennung {std::make_shared<PocketSphinxModelle>()};

    // The frames of an Ogg Opus file as a reader of ours finds them, at 16 kHz mono.
    std::optional<qint64> zurueckGelesen(const QByteArray& ogg)
    {
        const QString pfad = m_ordner.filePath(QStringLiteral("zurueck.ogg"));
        QFile f(pfad);
        // A short write counts as a failure too, so that a truncated file is never mistaken for a
        // bad encoding.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ogg) != ogg.size())
            return std::nullopt;
        // The reader opens the file by its path, so buffered bytes must be on disk first.
        f.close();
        const auto gelesen = m_audio.dateiZumLesen(pfad);
        if (!gelesen) {
            qWarning().noquote() << gelesen.error().errorDescription();
            return std::nullopt;
        }
        // Callers compare the frame count with lengths at 16 kHz; at another rate or channel count
        // the number would mean something else.
        if ((*gelesen)->format() != AudioFormat {16000, 1})
            return std::nullopt;
        qint64 frames = 0;
        // A piece without frames marks the end. Pieces may differ in size, hence the sum.
        for (AudioBuffer stueck; (stueck = (*gelesen)->naechstes()).frames > 0;)
            frames += stueck.frames;
        return frames;
    }

    // A sine of `hz` on the left channel, and `rechts` times it on the right.
    QString aufnahme(
        const QString& name, int rate, int kanaele, int format, double sekunden, double hz, double rechts = 1.0)
    {
        const QString pfad = m_ordner.filePath(name);
        // Zeroed first, because only three fields are set here. Callers pass just the sample
        // encoding as `format`; the WAV container is added below.
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = kanaele;
        info.format = SF_FORMAT_WAV | format;
        SNDFILE* datei = sf_open(QFile::encodeName(pfad).constData(), SFM_WRITE, &info);
        if (!datei)
            return {};
        const auto frames = qsizetype(sekunden * rate);
        std::vector<float> proben(size_t(frames * kanaele));
        // Samples are interleaved: stereo frame i sits at 2i and 2i + 1. Channels beyond the
        // second would stay silent, as the vector starts at zero.
        for (qsizetype i = 0; i < frames; ++i) {
            // The amplitude of 0.5 fixes the levels expected in umgewandelt_data: a sine's RMS is
            // 0.5 / √2 = 0.3536.
            const float wert = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
            proben[size_t(i * kanaele)] = wert;
            if (kanaele > 1)
                proben[size_t(i * kanaele + 1)] = float(rechts) * wert;
        }
        // This call counts frames, not single samples: two seconds of 48 kHz stereo are 96000
        // frames from 192000 floats. libsndfile converts them to 16 bit where the format asks for
        // it.
        sf_writef_float(datei, proben.data(), frames);
        // Closing completes the file; the converter opens it by path right after this helper
        // returns.
        sf_close(datei);
        return pfad;
    }

    // An unreadable file gives an empty array, which differs from the hash of an empty file.
    static QByteArray pruefsumme(const QString& pfad)
    {
        QFile f(pfad);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    }

    // Neither reader checks bounds: the caller must know that the array reaches past `stelle` by
    // the width of the value.
    static quint32 u32(const QByteArray& b, int stelle) { return qFromLittleEndian<quint32>(b.constData() + stelle); }
    static quint16 u16(const QByteArray& b, int stelle) { return qFromLittleEndian<quint16>(b.constData() + stelle); }

private Q_SLOTS:
    void umgewandelt_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("kanaele");
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("rechts");
        // The expected RMS as a fraction of full scale, after mixing down to mono.
        QTest::addColumn<double>("effektivwert");
        QTest::newRow("Aufnahmeformat 48 kHz Stereo float") << 48000 << 2 << int(SF_FORMAT_FLOAT) << 1.0 << 0.3536;
        QTest::newRow("44,1 kHz Mono 16 Bit") << 44100 << 1 << int(SF_FORMAT_PCM_16) << 1.0 << 0.3536;
        QTest::newRow("schon 16 kHz Mono") << 16000 << 1 << int(SF_FORMAT_PCM_16) << 1.0 << 0.3536;
        // The channels are averaged, not the left one taken.
        QTest::newRow("gegenphasig: Stille") << 48000 << 2 << int(SF_FORMAT_FLOAT) << -1.0 << 0.0;
        // Averaging 0.5 on the left with 0 on the right leaves an amplitude of 0.25, so the RMS is
        // 0.25 / √2 = 0.1768.
        QTest::newRow("rechts stumm: halbe Höhe") << 48000 << 2 << int(SF_FORMAT_FLOAT) << 0.0 << 0.1768;
    }
    void umgewandelt()
    {
        QFETCH(int, rate);
        QFETCH(int, kanaele);
        QFETCH(int, format);
        QFETCH(double, rechts);
        QFETCH(double, effektivwert);
        const QString pfad = aufnahme(QStringLiteral("a.wav"), rate, kanaele, format, 2.0, 440, rechts);
        QVERIFY(!pfad.isEmpty());
        const QByteArray vorher = pruefsumme(pfad);

        // The limit of 25 MiB is far above the roughly 64044 bytes expected here (44 of header,
        // 32000 samples of two bytes), so it plays no part.
        const UploadDatei::Ergebnis e = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, 25 * 1024 * 1024);
        QVERIFY2(!e.fehler, e.fehler ? qPrintable(e.fehler->errorDescription()) : "");
        QVERIFY(!e.zuGross);
        const QByteArray& w = e.daten;
        // The fixed offsets read below all lie within the first 44 bytes, and at least some audio
        // must follow them.
        QVERIFY(w.size() > 44);
        // The canonical header every service reads.
        QCOMPARE(w.left(4), QByteArray("RIFF"));
        // The RIFF length leaves out its own eight leading bytes: a file of 64044 bytes says
        // 64036.
        QCOMPARE(u32(w, 4), quint32(w.size() - 8));
        QCOMPARE(w.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(w, 16), 16u);
        QCOMPARE(u16(w, 20), quint16(1));
        QCOMPARE(u16(w, 22), quint16(1));
        QCOMPARE(u32(w, 24), 16000u);
        // Bytes per second follow from the other fields: 16000 samples × 1 channel × 2 bytes.
        QCOMPARE(u32(w, 28), 32000u);
        QCOMPARE(u16(w, 32), quint16(2));
        QCOMPARE(u16(w, 34), quint16(16));
        QCOMPARE(w.mid(36, 4), QByteArray("data"));
        // The samples start at byte 44 with no other chunk before them and run to the end of the
        // file.
        QCOMPARE(u32(w, 40), quint32(w.size() - 44));

        // Two seconds at 16 kHz, give or take the resampler's edges.
        const qsizetype proben = (w.size() - 44) / 2;
        // 64 samples are 4 ms. Passing this also guarantees that the loop below, which reads up to
        // sample 23999, stays inside the data.
        QVERIFY2(std::abs(proben - 32000) <= 64, qPrintable(QString::number(proben)));
        // Level and pitch survive: the RMS of the middle second, and its zero crossings.
        double quadrate = 0;
        int nulldurchgaenge = 0;
        std::int16_t vorige = 0;
        // Half a second is left out at the front, and about as much at the end, so that the
        // resampler's edges do not disturb the measurement.
        for (qsizetype i = 8000; i < 24000; ++i) {
            const auto p = qFromLittleEndian<std::int16_t>(w.constData() + 44 + i * 2);
            quadrate += double(p) * p;
            // The first sample has no predecessor in the window; `vorige` is still its initial
            // zero then.
            if (i > 8000 && ((vorige < 0) != (p < 0)))
                ++nulldurchgaenge;
            vorige = p;
        }
        // The mean is over the 16000 samples of the window; dividing by 32768 brings 16-bit values
        // to the scale of the float input.
        const double rms = std::sqrt(quadrate / 16000) / 32768;
        QVERIFY2(std::abs(rms - effektivwert) < 0.01, qPrintable(QString::number(rms)));
        // A sine crosses zero twice a period, so 440 Hz gives 880 crossings in one second. The
        // silent row has no pitch to measure.
        if (effektivwert > 0)
            QVERIFY2(std::abs(nulldurchgaenge - 880) <= 4, qPrintable(QString::number(nulldurchgaenge)));

        // The recording itself is untouched.
        QCOMPARE(pruefsumme(pfad), vorher);
    }

    // Known from the header before anything is converted; the limit counts the whole file.
    void grenze_data()
    {
        QTest::addColumn<qint64>("hoechstens");
        QTest::addColumn<bool>("zuGross");
        QTest::newRow("weit darunter") << qint64(1000) << true;
        // One second becomes 16000 samples of two bytes plus the 44-byte header, 32044 in all: a
        // limit of 32043 refuses it, 32044 lets it through.
        QTest::newRow("ein Byte zu wenig") << qint64(44 + 32000 - 1) << true;
        QTest::newRow("genau") << qint64(44 + 32000) << false;
    }
    void grenze()
    {
        QFETCH(qint64, hoechstens);
        QFETCH(bool, zuGross);
        const QString pfad = aufnahme(QStringLiteral("b.wav"), 48000, 2, SF_FORMAT_FLOAT, 1.0, 300);
        const UploadDatei::Ergebnis e = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, hoechstens);
        // Too large is an outcome of its own, not an error, and it comes without any data.
        QVERIFY(!e.fehler);
        QCOMPARE(e.zuGross, zuGross);
        QCOMPARE(e.daten.isEmpty(), zuGross);
    }

    // Found by fuzzing: 31 channels of mu-law at 8 kHz, five frames. The resampler gives
    // nothing back for the first piece; the result is still a whole, consistent WAV.
    void nichtsAusDemErstenStueck()
    {
        const QString pfad = m_ordner.filePath(QStringLiteral("mulaw31.wav"));
        QFile f(pfad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromBase64(
            "UklGRtIAAABXQVZFZm10IBIAAAAHAB8AQAABAEAfAAABAAgAAABmYWN0BAAAAKAAAABkYXRhoAAAANqqm5KNi4mJioyPmKPBMh4VDgsJ"
            "CQkLDhUeMsGjmI+MiomJi42Sm6r/KhsSDQsJCQoMDxgjQbKelY6LiYmJi46VnrJBIxgPDAoJCQsJCw0SGyo="));
        f.close();
        const UploadDatei::Ergebnis e = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, 25 * 1024 * 1024);
        QVERIFY(!e.fehler);
        // A bare header would pass as well; what matters is that both length fields agree with the
        // real size.
        QVERIFY(e.daten.size() >= 44);
        QCOMPARE(e.daten.left(4), QByteArray("RIFF"));
        QCOMPARE(u32(e.daten, 4), quint32(e.daten.size() - 8));
        QCOMPARE(u32(e.daten, 40), quint32(e.daten.size() - 44));
        QCOMPARE(u32(e.daten, 24), 16000u);
    }

    void unlesbar_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        // Tells a missing file from an existing empty one, since both rows carry empty content.
        QTest::addColumn<bool>("fehlt");
        QTest::newRow("fehlt") << QByteArray() << true;
        QTest::newRow("leer") << QByteArray() << false;
        QTest::newRow("kein WAV") << QByteArray("Hallo, das ist Text und kein Klang.\n") << false;
        // The explicit length keeps the zero bytes; without it the array would end after five
        // bytes. The header announces 36 more bytes, but only "WAVE" follows.
        QTest::newRow("nur RIFF") << QByteArray("RIFF\x24\x00\x00\x00WAVE", 12) << false;
    }
    void unlesbar()
    {
        QFETCH(QByteArray, inhalt);
        QFETCH(bool, fehlt);
        const QString pfad = m_ordner.filePath(QStringLiteral("kaputt.wav"));
        // All rows share one path, so whatever an earlier row left there has to go before the
        // missing file is tested.
        QFile::remove(pfad);
        if (!fehlt) {
            // The inner scope closes the file, and so flushes it, before the conversion opens it.
            QFile f(pfad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(inhalt);
        }
        const UploadDatei::Ergebnis e = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, 25 * 1024 * 1024);
        QVERIFY(e.fehler);
        QVERIFY2(e.fehler->errorDescription().startsWith(QStringLiteral("Die Aufnahme ")),
            qPrintable(e.fehler->errorDescription()));
        QVERIFY(e.daten.isEmpty());
    }

    // Ogg Opus at 24 kbit/s: under 4 KB a second of speech, and read back by libsndfile as
    // 16 kHz mono of the recording's length.
    void opusWieDieAufnahme_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::newRow("three cards") << QStringLiteral("cards/005.wav");
        QTest::newRow("austen") << QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0920.wav");
    }
    void opusWieDieAufnahme()
    {
        QFETCH(QString, datei);
        const QString pfad = QStringLiteral("/usr/share/pocketsphinx/test/data/") + datei;
        QVERIFY2(QFile::exists(pfad), "pocketsphinx-testdata is not installed");
        const UploadDatei::Ergebnis e
            = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, 25 * 1024 * 1024, UploadDatei::Art::opus);
        QVERIFY2(!e.fehler, e.fehler ? qPrintable(e.fehler->errorDescription()) : "");
        QVERIFY(!e.zuGross);
        QCOMPARE(e.daten.left(4), QByteArray("OggS"));
        const auto original = m_audio.dateiZumLesen(pfad);
        QVERIFY(original);
        // Taken from the source's own rate, so the comparison holds whatever rate the recording
        // has.
        const double sekunden = double((*original)->frames()) / (*original)->format().sampleRate;
        // 24 kbit/s are 3000 bytes a second; the rest up to 4096 is room for the Ogg container and
        // variation in the bitrate.
        QVERIFY2(double(e.daten.size()) / sekunden <= 4096, qPrintable(QString::number(e.daten.size() / sekunden)));

        const std::optional<qint64> frames = zurueckGelesen(e.daten);
        QVERIFY(frames);
        QVERIFY2(std::abs(double(*frames) / 16000 - sekunden) < 0.1, qPrintable(QString::number(*frames)));
    }

    // Encoded and read back, a piece of any length keeps its length: the decoder's start is
    // skipped and the last frame trimmed to the input.
    void opusLaenge_data()
    {
        QTest::addColumn<int>("proben");
        QTest::newRow("nothing") << 0;
        QTest::newRow("less than a frame") << 100;
        QTest::newRow("one frame") << 320;
        // 16123 samples are 50 whole frames of 320 and 123 left over, so the last frame is only
        // partly filled.
        QTest::newRow("a second and a bit") << 16123;
    }
    void opusLaenge()
    {
        QFETCH(int, proben);
        auto kodierer = m_audio.opusKodierer(16000, UploadDatei::opusBitrate);
        QVERIFY(kodierer);
        std::vector<std::int16_t> ton(static_cast<size_t>(proben));
        for (size_t i = 0; i < ton.size(); ++i)
            ton[i] = std::int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 16000));
        // In pieces of an odd size, as the converter hands them on.
        for (size_t i = 0; i < ton.size(); i += 777)
            QVERIFY((*kodierer)->schreiben(std::vector<std::int16_t>(
                ton.begin() + std::ptrdiff_t(i), ton.begin() + std::ptrdiff_t(std::min(ton.size(), i + 777)))));
        // With no samples the loop above never writes, and finishing must still give a file that
        // reads back as zero frames.
        const auto datei = (*kodierer)->beenden();
        QVERIFY(datei);
        // An encoder can be finished only once; a second call reports failure.
        QVERIFY(!(*kodierer)->beenden());
        // Exact to the sample, unlike the tolerance for the recordings above. A failed read gives
        // an empty optional and fails here too, even for zero samples.
        QCOMPARE(zurueckGelesen(*datei), std::optional(qint64(proben)));
    }

    // The limit counts the bytes that would be uploaded.
    void opusGrenze()
    {
        const QString pfad = QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav");
        QVERIFY2(QFile::exists(pfad), "pocketsphinx-testdata is not installed");
        // The encoded size cannot be worked out beforehand as for WAV, so a first run with ample
        // room measures it; the next two use that size less one byte, then exactly that size.
        const UploadDatei::Ergebnis ganz
            = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, 25 * 1024 * 1024, UploadDatei::Art::opus);
        QVERIFY(!ganz.zuGross && !ganz.daten.isEmpty());
        const UploadDatei::Ergebnis knapp
            = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, ganz.daten.size() - 1, UploadDatei::Art::opus);
        QVERIFY(knapp.zuGross);
        QVERIFY(knapp.daten.isEmpty());
        QVERIFY(!knapp.fehler);
        const UploadDatei::Ergebnis genau
            = UploadDatei::umwandeln(m_audio, m_erkennung, pfad, ganz.daten.size(), UploadDatei::Art::opus);
        // (Each stream has a serial number of its own: the same size, not the same bytes.)
        QVERIFY(!genau.zuGross);
        QCOMPARE(genau.daten.size(), ganz.daten.size());
    }
};

QTEST_GUILESS_MAIN(TestUploadDatei)
#include "tst_uploaddatei.moc"
