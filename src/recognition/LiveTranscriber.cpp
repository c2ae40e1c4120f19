#include "LiveTranscriber.h"

#include "AppleTranscriber.h"
#include "platform/Log.h"

#include <QCoroThread>

QString LiveTranscriber::Err::errorDescription() const
{
    switch (art) {
    case Art::unsupportedLanguage:
        return QStringLiteral("Velo Live: Sprache „") + language
            + QStringLiteral("“ wird von der Apple-Engine nicht unterstützt.");
    case Art::noAudioFormat:
        return QStringLiteral("Velo Live: kein kompatibles Audioformat gefunden.");
    }
    Q_UNREACHABLE();
}

LiveTranscriber::LiveTranscriber(
    Spracherkennung& erkennung, QString language, QString vocabulary, std::function<void(QString)> onUpdate)
    : m_erkennung(erkennung)
    , m_language(std::move(language))
    , m_vocabulary(std::move(vocabulary))
    , m_onUpdate(std::move(onUpdate))
{
    m_worker.reset(QThread::create([this] { m_ergebnis = arbeiten(); }));
    m_worker->start();
}

LiveTranscriber::~LiveTranscriber()
{
    schliessen(true);
    m_worker->wait();
}

QStringList LiveTranscriber::hinweisWoerter(const QString& vocabulary)
{
    QStringList woerter;
    for (const QString& stueck : vocabulary.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString wort = stueck.trimmed(); !wort.isEmpty())
            woerter << wort;
    return woerter;
}

void LiveTranscriber::append(AudioBufferKopie buffer)
{
    {
        std::lock_guard sperre(m_mutex);
        if (m_geschlossen)
            return;
        m_eingang.push_back(std::move(buffer));
    }
    m_neu.notify_one();
}

void LiveTranscriber::schliessen(bool abbrechen)
{
    {
        std::lock_guard sperre(m_mutex);
        m_geschlossen = true;
        m_abgebrochen = m_abgebrochen || abbrechen;
    }
    m_neu.notify_one();
}

QCoro::Task<std::expected<QString, Fehler>> LiveTranscriber::finish()
{
    schliessen(false);
    if (!m_worker->isFinished())
        co_await qCoro(m_worker.get()).waitForFinished();
    co_return m_ergebnis;
}

void LiveTranscriber::cancel()
{
    schliessen(true);
}

std::optional<AudioBufferKopie> LiveTranscriber::naechster()
{
    std::unique_lock sperre(m_mutex);
    m_neu.wait(sperre, [this] { return !m_eingang.empty() || m_geschlossen; });
    if (m_abgebrochen || m_eingang.empty())
        return std::nullopt;
    AudioBufferKopie buffer = std::move(m_eingang.front());
    m_eingang.pop_front();
    return buffer;
}

std::expected<QString, Fehler> LiveTranscriber::arbeiten()
{
    const auto unterstuetzt = m_erkennung.supportedLocale(AppleTranscriber::locale(m_language));
    if (!unterstuetzt)
        return std::unexpected(Fehler(Err {Err::Art::unsupportedLanguage, m_language}));
    const std::unique_ptr<StreamErkenner> erkenner = m_erkennung.streamErkenner(*unterstuetzt);
    if (!erkenner)
        return std::unexpected(Fehler(Err {Err::Art::unsupportedLanguage, m_language}));

    if (const QStringList woerter = hinweisWoerter(m_vocabulary); !woerter.isEmpty())
        if (auto kontext = erkenner->setContext(woerter); !kontext)
            return std::unexpected(kontext.error());

    const auto zielFormat = erkenner->bestAudioFormat();
    if (!zielFormat)
        return std::unexpected(Fehler(Err {Err::Art::noAudioFormat, {}}));

    // Final texts are appended, the volatile tail is replaced by the next result.
    QString endgueltig;
    QString vorlaeufig;
    const auto ergebnisse = [&](const ErkennungsErgebnis& e) {
        if (e.isFinal) {
            endgueltig += e.text;
            vorlaeufig.clear();
        } else {
            vorlaeufig = e.text;
        }
        if (m_onUpdate)
            m_onUpdate(endgueltig + vorlaeufig);
    };
    if (auto gestartet = erkenner->start(ergebnisse); !gestartet)
        return std::unexpected(gestartet.error());

    std::unique_ptr<AudioKonverter> konverter;
    bool gefuettert = false;
    while (const auto buffer = naechster()) {
        if (!konverter || konverter->inputFormat() != buffer->format) {
            konverter = m_erkennung.konverter(buffer->format, *zielFormat);
            if (!konverter)
                continue;
        }
        const auto proben = konverter->convert(buffer->ansicht());
        if (!proben) {
            qCCritical(lcLive).noquote() << QStringLiteral("Live convert: %1").arg(proben.error().errorDescription());
            continue;
        }
        if (proben->empty())
            continue;
        erkenner->feed(*proben);
        gefuettert = true;
    }

    bool abgebrochen = false;
    {
        std::lock_guard sperre(m_mutex);
        abgebrochen = m_abgebrochen;
    }
    if (!gefuettert || abgebrochen) {
        erkenner->cancelAndFinishNow();
        return QString();
    }
    if (auto fertig = erkenner->finalizeAndFinishThroughEndOfInput(); !fertig)
        return std::unexpected(fertig.error());
    return QString(endgueltig + vorlaeufig).trimmed();
}
