#pragma once

#include <QProcess>
#include <QTest>
#include <QVector>
#include <cmath>
#include <cstdint>

// Listens to a sink's monitor (the test sound server's speakers by default) as 16 kHz mono
// 16-bit samples, for tests that check what was heard.
class Mitschnitt {
public:
    static constexpr int rate = 16000;

    explicit Mitschnitt(const QString& sink = QStringLiteral("lautsprecher"))
    {
        m_parec.setProgram(QStringLiteral("parec"));
        m_parec.setArguments({QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=10")});
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, &m_parec, [this] { lesen(); });
    }
    ~Mitschnitt()
    {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }

    // Starts listening; true once the monitor delivers samples.
    bool starten()
    {
        m_parec.start();
        if (!m_parec.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] { return !m_samples.isEmpty(); }, 10000);
    }

    const QVector<std::int16_t>& samples() const { return m_samples; }
    qsizetype anzahl() const { return m_samples.size(); }

    // Samples louder than the noise floor, from `ab` on.
    qsizetype laut(qsizetype ab = 0, int schwelle = 1000) const
    {
        qsizetype n = 0;
        for (qsizetype i = ab; i < m_samples.size(); ++i)
            if (std::abs(int(m_samples[i])) > schwelle)
                ++n;
        return n;
    }

    // Waits until `sekunden` more of the monitor have arrived.
    bool weitere(double sekunden)
    {
        const qsizetype ziel = m_samples.size() + qsizetype(sekunden * rate);
        return QTest::qWaitFor([&] { return m_samples.size() >= ziel; }, 20000);
    }

private:
    void lesen()
    {
        m_rest += m_parec.readAllStandardOutput();
        const qsizetype n = m_rest.size() / 2;
        const auto* roh = reinterpret_cast<const std::int16_t*>(m_rest.constData());
        for (qsizetype i = 0; i < n; ++i)
            m_samples.append(roh[i]);
        m_rest.remove(0, n * 2);
    }

    QProcess m_parec;
    QByteArray m_rest;
    QVector<std::int16_t> m_samples;
};
