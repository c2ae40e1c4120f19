/*
 * Takes audio from the capture thread to a worker thread that feeds a stream recogniser, and hands
 * the final text to whoever awaits finish(). Audio is converted before it is queued; the worker
 * drains the queue until the input is closed or cancelled. Queue and flags are guarded by one
 * mutex, and the state both sides use is held by shared pointer, so the worker can go on after the
 * transcriber is gone. The result needs no lock, because it is written before the future that
 * announces it finishes.
 */
#include "LiveTranscriber.h"

#include "LokalTranscriber.h"
#include "platform/Arbeiter.h"
#include "platform/Log.h"

#include <QCoroFuture>
#include <QPointer>

QString LiveTranscriber::Err::errorDescription() const
{
    switch (art) {
    case Art::unsupportedLanguage:
        return QStringLiteral("Velo Live: Sprache „") + language
            + QStringLiteral("“ wird von der Erkennung auf diesem Computer nicht unterstützt.");
    case Art::noAudioFormat:
        return QStringLiteral("Velo Live: kein kompatibles Audioformat gefunden.");
    }
    // Each Art returns above; a new one needs its own case, as getting here is undefined
    // behaviour.
    Q_UNREACHABLE();
}

LiveTranscriber::LiveTranscriber(Spracherkennung& erkennung, QString language, QString vocabulary,
    std::function<void(QString)> onUpdate, int maxWarteSekunden)
    : m_geteilt(std::make_shared<Geteilt>())
{
    // Counted in samples, which equal frames in mono: 16,000 times 120 seconds is 1,920,000.
    m_geteilt->maxWartend = qsizetype(warteFormat.sampleRate) * maxWarteSekunden;
    m_geteilt->erkennung = &erkennung;
    m_geteilt->language = std::move(language);
    m_geteilt->vocabulary = std::move(vocabulary);
    m_geteilt->onUpdate = std::move(onUpdate);
    m_fertig = m_geteilt->fertig.future();
    m_geteilt->fertig.start();
    // Counted from before it starts: the end of the program waits for it.
    m_worker = QThread::create([geteilt = m_geteilt, anmeldung = std::make_shared<Arbeiter::Anmeldung>()]() mutable {
        geteilt->ergebnis = geteilt->arbeiten();
        // Only after the result is stored, as finish() reads it without a lock once this is
        // signalled.
        geteilt->fertig.finish();
        anmeldung.reset();
    });
    m_worker->start();
}

LiveTranscriber::~LiveTranscriber()
{
    m_geteilt->schliessen(true);
    // A worker still running takes its thread object with it when it ends.
    QObject::connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    // Checked after connecting: a thread that ended earlier has already sent its signal. If it
    // ends in between, both ways ask for deletion, which Qt allows.
    if (m_worker->isFinished())
        m_worker->deleteLater();
}

QStringList LiveTranscriber::hinweisWoerter(const QString& vocabulary)
{
    // "Zarge, ,Laibung," gives "Zarge" and "Laibung": the split drops the empty end, the trimmed
    // check the lone space.
    QStringList woerter;
    for (const QString& stueck : vocabulary.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString wort = stueck.trimmed(); !wort.isEmpty())
            woerter << wort;
    return woerter;
}

void LiveTranscriber::append(AudioBufferKopie buffer)
{
    {
        // Spares converting audio that would be dropped. The lock is not held during conversion,
        // so closing is checked again before queueing.
        std::lock_guard sperre(m_geteilt->mutex);
        if (m_geteilt->geschlossen || m_geteilt->ueberlaufen)
            return;
    }
    // Converted here, so the queue holds 16 kHz mono, not the source's float stereo.
    if (!m_konverter || m_konverter->inputFormat() != buffer.format) {
        m_konverter = m_geteilt->erkennung->konverter(buffer.format, warteFormat);
        if (!m_konverter)
            return;
    }
    auto proben = m_konverter->convert(buffer.ansicht());
    if (!proben) {
        qCCritical(lcLive).noquote() << QStringLiteral("Live convert: %1").arg(proben.error().errorDescription());
        return;
    }
    if (proben->empty())
        return;
    {
        std::lock_guard sperre(m_geteilt->mutex);
        if (m_geteilt->geschlossen)
            return;
        // With 1,919,000 samples waiting, 1,600 more would exceed 1,920,000, so the whole buffer
        // is dropped. The flag stays set and later buffers are refused, so the queued audio is an
        // unbroken beginning without gaps.
        if (m_geteilt->wartend + qsizetype(proben->size()) > m_geteilt->maxWartend) {
            m_geteilt->ueberlaufen = true;
            qCWarning(lcLive) << "Live-Erkennung kommt nicht nach – der Rest wird aus der Aufnahme erkannt";
            return;
        }
        m_geteilt->wartend += qsizetype(proben->size());
        m_geteilt->eingang.push_back(std::move(*proben));
    }
    m_geteilt->neu.notify_one();
}

bool LiveTranscriber::vollstaendig() const
{
    std::lock_guard sperre(m_geteilt->mutex);
    return !m_geteilt->ueberlaufen;
}

void LiveTranscriber::Geteilt::schliessen(bool abbrechen)
{
    {
        std::lock_guard sperre(mutex);
        geschlossen = true;
        // Cancelling sticks: a finish() after cancel() does not bring the queued audio back.
        abgebrochen = abgebrochen || abbrechen;
    }
    neu.notify_one();
}

QCoro::Task<std::expected<QString, Fehler>> LiveTranscriber::finish()
{
    // Shared state and future are held as locals, so this object may be destroyed during the wait;
    // nothing of it is used afterwards.
    const std::shared_ptr<Geteilt> geteilt = m_geteilt;
    geteilt->schliessen(false);
    const QFuture<void> fertig = m_fertig;
    co_await fertig;
    const std::expected<QString, Fehler> ergebnis = geteilt->ergebnis; // co_return would move from it (g++ 12)
    co_return ergebnis;
}

void LiveTranscriber::cancel()
{
    m_geteilt->schliessen(true);
}

std::optional<std::vector<std::int16_t>> LiveTranscriber::Geteilt::naechster()
{
    std::unique_lock sperre(mutex);
    // The condition also covers audio queued or a close made before the wait began, when the
    // notification has already passed.
    neu.wait(sperre, [this] { return !eingang.empty() || geschlossen; });
    // A cancel discards what is queued; a plain close lets the queue run empty first.
    if (abgebrochen || eingang.empty())
        return std::nullopt;
    std::vector<std::int16_t> proben = std::move(eingang.front());
    eingang.pop_front();
    wartend -= qsizetype(proben.size());
    return proben;
}

// Runs on the worker. An early error ends it at once, but the caller learns of it only through
// finish().
std::expected<QString, Fehler> LiveTranscriber::Geteilt::arbeiten()
{
    const auto unterstuetzt = erkennung->passendeLocale(LokalTranscriber::locale(language));
    if (!unterstuetzt)
        return std::unexpected(Fehler(Err {Err::Art::unsupportedLanguage, language}));
    const std::unique_ptr<StreamErkenner> erkenner = erkennung->streamErkenner(*unterstuetzt);
    if (!erkenner)
        return std::unexpected(Fehler(Err {Err::Art::unsupportedLanguage, language}));

    if (const QStringList woerter = hinweisWoerter(vocabulary); !woerter.isEmpty())
        if (auto kontext = erkenner->setContext(woerter); !kontext)
            return std::unexpected(kontext.error());

    // The queue holds what the recogniser takes.
    const auto zielFormat = erkenner->eingabeFormat();
    if (!zielFormat || *zielFormat != warteFormat)
        return std::unexpected(Fehler(Err {Err::Art::noAudioFormat, {}}));

    // Final texts are appended, the volatile tail is replaced by the next result.
    QString endgueltig;
    QString vorlaeufig;
    // Final "Guten Tag", then interim " Herr", shows "Guten Tag Herr"; a final " Herr Meier"
    // replaces the interim part and gives "Guten Tag Herr Meier".
    const auto ergebnisse = [&](const ErkennungsErgebnis& e) {
        if (e.endgueltig) {
            endgueltig += e.text;
            vorlaeufig.clear();
        } else {
            vorlaeufig = e.text;
        }
        if (onUpdate)
            onUpdate(endgueltig + vorlaeufig);
    };
    if (auto gestartet = erkenner->start(ergebnisse); !gestartet)
        return std::unexpected(gestartet.error());

    bool gefuettert = false;
    while (const auto proben = naechster()) {
        erkenner->feed(*proben);
        gefuettert = true;
    }

    // naechster() ends the loop the same way for a close and a cancel, so the flag tells them
    // apart.
    bool beendet = false;
    {
        std::lock_guard sperre(mutex);
        beendet = abgebrochen;
    }
    // Without audio, or after a cancel, the outcome is an empty text, not an error. The recogniser
    // is ended explicitly because its callback refers to locals that are destroyed before it.
    if (!gefuettert || beendet) {
        erkenner->abbrechen();
        return QString();
    }
    if (auto abgeschlossen = erkenner->zuEndeErkennen(); !abgeschlossen)
        return std::unexpected(abgeschlossen.error());
    // Read only after zuEndeErkennen(), which can still deliver results; an interim text that
    // never became final is kept.
    return QString(endgueltig + vorlaeufig).trimmed();
}
