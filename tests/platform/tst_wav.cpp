// The WAV files made from 16-bit samples, byte by byte.
#include "platform/Wav.h"

#include <QTest>
#include <QtEndian>

// Checks the output of wavAusPcm16 against fixed offsets of a 44-byte header, with u16 and u32
// reading the numbers as little-endian whatever the host's byte order.
class TestWav : public QObject {
    Q_OBJECT

    static quint32 u32(const QByteArray& b, int stelle) { return qFromLittleEndian<quint32>(b.constData() + stelle); }
    static quint16 u16(const QByteArray& b, int stelle) { return qFromLittleEndian<quint16>(b.constData() + stelle); }

private Q_SLOTS:
    void wav_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<quint32>("rate");
        QTest::newRow("eine Sekunde bei 24000 Hz") << 48000 << 24000u;
        QTest::newRow("leer") << 0 << 24000u;
        // Three bytes are one and a half samples; they must come through as they are, giving 47
        // bytes with no padding.
        QTest::newRow("ungerade Bytezahl") << 3 << 16000u;
    }
    void wav()
    {
        QFETCH(int, bytes);
        QFETCH(quint32, rate);
        QByteArray pcm(bytes, Qt::Uninitialized);
        // A changing pattern, so that shifted or swapped bytes would show in the last comparison.
        for (int i = 0; i < bytes; ++i)
            pcm[i] = char(i * 7);
        const QByteArray datei = wavAusPcm16(pcm, rate);
        QCOMPARE(datei.size(), 44 + bytes);
        QCOMPARE(datei.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out its own first 8 bytes: 44 + 48000 - 8 = 48036.
        QCOMPARE(u32(datei, 4), quint32(bytes + 36));
        QCOMPARE(datei.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(datei, 16), 16u);
        QCOMPARE(u16(datei, 20), quint16(1));
        QCOMPARE(u16(datei, 22), quint16(1));
        QCOMPARE(u32(datei, 24), rate);
        // One channel of two bytes each: 24000 Hz makes 48000 bytes a second.
        QCOMPARE(u32(datei, 28), rate * 2);
        QCOMPARE(u16(datei, 32), quint16(2));
        QCOMPARE(u16(datei, 34), quint16(16));
        QCOMPARE(datei.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(datei, 40), quint32(bytes));
        QCOMPARE(datei.mid(44), pcm);
    }
};

QTEST_GUILESS_MAIN(TestWav)
#include "tst_wav.moc"
