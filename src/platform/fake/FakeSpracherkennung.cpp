/*
 * Builds recognisers and converters that replay what the test put into the public fields of
 * FakeSpracherkennung. The recognisers keep a reference to that object, so it must outlive them,
 * while a converter copies what it needs. Calls go into one log, which shares m_mutex with the
 * count of fed samples; the scripted fields have no lock of their own.
 */
#include "FakeSpracherkennung.h"

#include <QThread>

namespace {

class FakeDateiErkenner final : public DateiErkenner {
public:
    FakeDateiErkenner(FakeSpracherkennung& system)
        : m_system(system)
    { }
    ~FakeDateiErkenner() override
    {
        // The handler runs on this thread, so destruction blocks until the last scripted answer
        // has been delivered; Qt aborts when a running QThread is destroyed. The pointer is null
        // if erkennen() was never called.
        if (m_faden)
            m_faden->wait();
    }

    bool verfuegbar() const override { return m_system.verfuegbar; }

    void erkennen(const QString& wavPfad, const QStringList& kontext, Handler handler) override
    {
        m_system.schreiben(QStringLiteral("datei(%1, %2 Phrasen)").arg(wavPfad).arg(kontext.size()));
        // Copied before the thread starts, so the thread touches neither m_system nor this object.
        const auto antworten = m_system.dateiAntworten;
        // Answers from another thread, as a recogniser does.
        m_faden.reset(QThread::create([antworten, handler] {
            for (const auto& [ergebnis, fehler] : antworten)
                handler(ergebnis, fehler);
        }));
        m_faden->start();
    }

private:
    FakeSpracherkennung& m_system;
    std::unique_ptr<QThread> m_faden;
};

class FakeStreamErkenner final : public StreamErkenner {
public:
    FakeStreamErkenner(FakeSpracherkennung& system)
        : m_system(system)
    { }

    std::optional<AudioFormat> eingabeFormat() const override { return m_system.streamFormat; }

    std::expected<void, Fehler> setContext(const QStringList& woerter) override
    {
        m_system.schreiben(QStringLiteral("kontext(%1)").arg(woerter.join(QLatin1Char('|'))));
        if (m_system.kontextFehler)
            return std::unexpected(*m_system.kontextFehler);
        return {};
    }

    std::expected<void, Fehler> start(std::function<void(ErkennungsErgebnis)> ergebnisse) override
    {
        m_system.schreiben(QStringLiteral("start"));
        // feed() and zuEndeErkennen() call this on their caller's thread. start() must come before
        // either of them has a result to deliver, as calling an empty std::function throws.
        m_ergebnisse = std::move(ergebnisse);
        return {};
    }

    void feed(const std::vector<std::int16_t>& proben) override
    {
        m_system.gefuettert(qsizetype(proben.size()));
        if (!m_system.proFuetterung.empty()) {
            // Taken off the queue before the callback runs, so a callback that feeds again gets
            // the next result. With two scripted results and three buffers, the third buffer only
            // adds to the sample count.
            const ErkennungsErgebnis e = m_system.proFuetterung.front();
            m_system.proFuetterung.pop_front();
            m_ergebnisse(e);
        }
    }

    std::expected<void, Fehler> zuEndeErkennen() override
    {
        m_system.schreiben(QStringLiteral("finalize"));
        // Unlike proFuetterung, amEnde is not used up: a second call delivers the same results
        // again.
        for (const ErkennungsErgebnis& e : std::as_const(m_system.amEnde))
            m_ergebnisse(e);
        return {};
    }

    void abbrechen() override { m_system.schreiben(QStringLiteral("cancel")); }

private:
    FakeSpracherkennung& m_system;
    std::function<void(ErkennungsErgebnis)> m_ergebnisse;
};

class FakeKonverter final : public AudioKonverter {
public:
    FakeKonverter(AudioFormat von, bool fehler)
        : m_von(von)
        , m_fehler(fehler)
    { }
    AudioFormat inputFormat() const override { return m_von; }
    std::expected<std::vector<std::int16_t>, Fehler> convert(const AudioBuffer& buffer) override
    {
        if (m_fehler)
            return std::unexpected(Fehler(QStringLiteral("Formatfehler")));
        // The sample count follows the frames alone: 160 stereo frames give 160 samples of value
        // 1, so a test can work out gefuettertProben() from its buffers.
        return std::vector<std::int16_t>(size_t(buffer.frames), 1);
    }
    std::expected<std::vector<std::int16_t>, Fehler> rest() override { return std::vector<std::int16_t> {}; }

private:
    AudioFormat m_von;
    bool m_fehler;
};

} // namespace

std::unique_ptr<DateiErkenner> FakeSpracherkennung::dateiErkenner(const QString& locale)
{
    schreiben(QStringLiteral("dateiErkenner(%1)").arg(locale));
    // A refused locale has already been logged by now, so the test can see that it was asked for.
    if (!dateiLocales.contains(locale))
        return nullptr;
    return std::make_unique<FakeDateiErkenner>(*this);
}

std::optional<QString> FakeSpracherkennung::passendeLocale(const QString& locale) const
{
    // Exact match only: "en" does not find "en-US".
    if (!streamLocales.contains(locale))
        return std::nullopt;
    return locale;
}

std::unique_ptr<StreamErkenner> FakeSpracherkennung::streamErkenner(const QString& locale)
{
    schreiben(QStringLiteral("streamErkenner(%1)").arg(locale));
    // Runs on the calling thread after the log entry and before the recogniser exists, so a hook
    // that blocks keeps the loading unfinished.
    if (beimLaden)
        beimLaden();
    return std::make_unique<FakeStreamErkenner>(*this);
}

std::unique_ptr<AudioKonverter> FakeSpracherkennung::konverter(const AudioFormat& von, const AudioFormat& nach)
{
    // 48000 Hz with two channels becomes "48000/2", the form konvertierFehlerBeiFormat is compared
    // with as text. While that field is unset, it equals no format and no converter fails.
    const QString format = QStringLiteral("%1/%2").arg(von.sampleRate).arg(von.channels);
    schreiben(QStringLiteral("konverter(%1 -> %2/%3)").arg(format).arg(nach.sampleRate).arg(nach.channels));
    return std::make_unique<FakeKonverter>(von, konvertierFehlerBeiFormat == format);
}

QStringList FakeSpracherkennung::protokoll() const
{
    std::lock_guard sperre(m_mutex);
    return m_protokoll;
}

qsizetype FakeSpracherkennung::gefuettertProben() const
{
    std::lock_guard sperre(m_mutex);
    return m_gefuettert;
}

void FakeSpracherkennung::schreiben(const QString& eintrag)
{
    std::lock_guard sperre(m_mutex);
    m_protokoll << eintrag;
}

void FakeSpracherkennung::gefuettert(qsizetype n)
{
    std::lock_guard sperre(m_mutex);
    m_gefuettert += n;
}
