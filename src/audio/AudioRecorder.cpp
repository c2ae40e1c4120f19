/*
 * Records the microphone to a WAV file and hands each buffer to an optional handler as well.
 * start() checks the input format, creates the file, sets the receiver and then connects the
 * stream; stop() undoes this in reverse and returns the path. If the stream breaks off in between,
 * nachUnterbrechung builds a new one and continues the same file, trying again by timer until it
 * succeeds or the recording stops. The stream's callback and the recorder share the file, handler
 * and error state through m_geteilt.
 */
#include "AudioRecorder.h"

#include "MikroWahl.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

QString hz(double rate)
{
    return QString::number(rate, 'f', 6);
}

// Compares just the rate and channel count, the two values a WAV file cannot change midway.
bool gleich(const AudioFormat& a, const AudioFormat& b)
{
    return a.sampleRate == b.sampleRate && a.channels == b.channels;
}

} // namespace

AudioRecorder::AudioRecorder(AudioSystem& system, std::chrono::milliseconds wiederversuch, QObject* parent)
    : QObject(parent)
    , m_system(system)
    , m_geteilt(std::make_shared<Geteilt>())
{
    neuerStrom();
    // Single shot: each failed attempt in nachUnterbrechung starts the timer again, so attempts do
    // not pile up.
    m_wiederversuch.setSingleShot(true);
    m_wiederversuch.setInterval(wiederversuch);
    connect(&m_wiederversuch, &QTimer::timeout, this, &AudioRecorder::nachUnterbrechung);
}

AudioRecorder::~AudioRecorder()
{
    // The receiver goes first, so no buffer is delivered while the stream is being taken down.
    m_strom->empfaengerEntfernen();
    m_strom->trennen();
}

void AudioRecorder::setPufferEmpfaenger(PufferEmpfaenger handler)
{
    // The handler is swapped as a whole shared pointer. A buffer being delivered holds its own
    // copy, so a replaced handler lives until that call returns. An empty function is stored as
    // null.
    m_geteilt->handler.store(handler ? std::make_shared<const PufferEmpfaenger>(std::move(handler)) : nullptr);
}

PufferEmpfaenger AudioRecorder::pufferEmpfaenger() const
{
    const auto handler = m_geteilt->handler.load();
    return handler ? *handler : PufferEmpfaenger();
}

void AudioRecorder::neuerStrom()
{
    m_strom = m_system.aufnahmestrom();
    // Queued: the stream is replaced there, which must not happen while it reports.
    connect(m_strom.get(), &Aufnahmestrom::abgebrochen, this, &AudioRecorder::nachUnterbrechung, Qt::QueuedConnection);
}

void AudioRecorder::empfaengerSetzen()
{
    // The callback holds the state weakly: once the recorder is gone, a late buffer finds nothing
    // to lock and is dropped.
    std::weak_ptr<Geteilt> schwach = m_geteilt;
    m_strom->empfaengerSetzen(pufferFrames, m_strom->quellenFormat(), [schwach](const AudioBuffer& buffer) {
        const std::shared_ptr<Geteilt> geteilt = schwach.lock();
        if (!geteilt)
            return;
        // The handler comes before the file and does not depend on it, so it keeps getting buffers
        // after a write error.
        if (const auto handler = geteilt->handler.load())
            (*handler)(buffer);
        if (geteilt->datei && !geteilt->schreibfehler.load()) {
            // A full disk fails every write after the first: say so once, keep the file as
            // far as it was written (its header stays true), and write no more.
            if (const auto geschrieben = geteilt->datei->write(buffer); !geschrieben) {
                // The text is set before the flag, because schreibFehler() reads it only after
                // seeing the flag.
                geteilt->schreibgrund = geschrieben.error().errorDescription();
                geteilt->schreibfehler.store(true);
                qCCritical(lcAudio).noquote() << QStringLiteral("Write error: %1").arg(geteilt->schreibgrund);
            }
        }
    });
}

std::expected<void, Fehler> AudioRecorder::start()
{
    // The receiver is removed before the file is released below, since the callback writes to that
    // file.
    m_strom->empfaengerEntfernen();
    if (m_strom->verbunden())
        m_strom->trennen();
    m_geteilt->datei.reset();
    m_geteilt->schreibfehler.store(false);
    m_geteilt->schreibgrund.clear();
    m_isRecording = false;

    MikroWahl::ohneBluetooth(m_system.geraete());

    neuerStrom();
    const AudioFormat hw = m_strom->quellenFormat();
    qCInfo(lcAudio).noquote() << QStringLiteral("HW format: %1 Hz, %2 ch").arg(hz(hw.sampleRate)).arg(hw.channels);
    // Written as a negation so that a rate that is not a number is refused too, along with zero.
    if (!(hw.sampleRate > 0) || hw.channels == 0) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Input nicht bereit (0 Hz / 0 ch)");
        neuerStrom();
        return std::unexpected(Fehler(RecorderError::noInput()));
    }
    // Read a second time: if the device has moved, say from 48000 to 44100 Hz, the file would be
    // created in a format the buffers no longer have.
    const AudioFormat eingang = m_strom->quellenFormatJetzt();
    if (!gleich(eingang, hw)) {
        qCCritical(lcAudio).noquote()
            << QStringLiteral("Input-Format abweichend (%1 vs %2 Hz)").arg(hz(eingang.sampleRate), hz(hw.sampleRate));
        neuerStrom();
        return std::unexpected(Fehler(RecorderError::noInput()));
    }

    const auto ordner = m_system.aufnahmeOrdner();
    if (!ordner)
        return std::unexpected(Fehler(QStringLiteral("Kein privater Ordner für die Aufnahme – bitte Speicherplatz "
                                                     "und Rechte im persönlichen Ordner prüfen.")));
    // The random part gives each recording a file name of its own.
    const QString pfad = *ordner + QLatin1Char('/') + m_ablage.namensAnfang
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    m_aktuellerPfad = pfad;
    auto datei = m_system.dateiZumSchreiben(pfad, hw, m_ablage.art);
    if (!datei)
        return std::unexpected(datei.error());
    // The file must be in place before the stream connects, or the first buffers would reach the
    // handler but not the file.
    m_geteilt->datei = std::move(*datei);
    empfaengerSetzen();

    // On failure everything set up so far is taken back, including the path, so a later stop()
    // does not return a recording that never began.
    if (const auto gestartet = m_strom->verbinden(); !gestartet) {
        m_strom->empfaengerEntfernen();
        m_geteilt->datei.reset();
        m_aktuellerPfad.reset();
        neuerStrom();
        return std::unexpected(gestartet.error());
    }
    // Set last: until then nachUnterbrechung ignores a break-off.
    m_isRecording = true;
    qCInfo(lcAudio).noquote() << QStringLiteral("Recording started: %1").arg(QFileInfo(pfad).fileName());
    return {};
}

std::optional<QString> AudioRecorder::stop()
{
    if (m_isRecording) {
        // A retry still waiting would otherwise fire after the recording has ended.
        m_wiederversuch.stop();
        m_strom->empfaengerEntfernen();
        m_strom->trennen();
        // The file is released before its size is read below.
        m_geteilt->datei.reset();
        m_isRecording = false;
        neuerStrom();
        if (m_aktuellerPfad) {
            const qint64 groesse = QFileInfo(*m_aktuellerPfad).exists() ? QFileInfo(*m_aktuellerPfad).size() : 0;
            qCInfo(lcAudio).noquote() << QStringLiteral("Recording stopped: %1 bytes").arg(groesse);
        }
    }
    // Also reached when nothing is being recorded: a second stop() returns the same path again.
    return m_aktuellerPfad;
}

std::optional<Fehler> AudioRecorder::schreibFehler() const
{
    // The error outlives stop() and is cleared by the next start().
    if (!m_geteilt->schreibfehler.load())
        return std::nullopt;
    return Fehler(QStringLiteral("Die Aufnahme ließ sich nicht vollständig speichern (%1) – ist der Speicherplatz "
                                 "voll?")
                      .arg(m_geteilt->schreibgrund));
}

void AudioRecorder::nachUnterbrechung()
{
    // Both the queued signal and the timer lead here, possibly late: after stop(), or once a new
    // stream is connected, there is nothing to repair.
    if (!m_isRecording || m_strom->verbunden())
        return;
    qCInfo(lcAudio).noquote() << QStringLiteral("Engine unterbrochen – starte neu…");
    m_strom->empfaengerEntfernen();
    if (m_strom->verbunden())
        m_strom->trennen();

    MikroWahl::ohneBluetooth(m_system.geraete());
    neuerStrom();
    const AudioFormat hw = m_strom->quellenFormat();
    const AudioFormat eingang = m_strom->quellenFormatJetzt();
    if (!(hw.sampleRate > 0) || hw.channels == 0 || !gleich(eingang, hw)) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Recovery: Mikrofon nicht bereit (%1 vs %2 Hz)")
                                             .arg(hz(eingang.sampleRate), hz(hw.sampleRate));
        // The recording still counts as running while the microphone is away; the timer comes back
        // here until it is ready or stop() is called.
        m_wiederversuch.start();
        return;
    }

    std::unique_ptr<AudioDatei>& datei = m_geteilt->datei;
    // With less than a second recorded, the file is started over in the new format. At 48000 Hz,
    // 30000 frames are given up when the device changes to 16000 Hz, while 60000 frames are kept.
    if (datei && m_aktuellerPfad && !gleich(datei->format(), hw)
        && datei->length() < qint64(datei->format().sampleRate)) {
        // Released first, because the new file takes the same path.
        datei.reset();
        auto neu = m_system.dateiZumSchreiben(*m_aktuellerPfad, hw, m_ablage.art);
        if (neu)
            datei = std::move(*neu);
        qCInfo(lcAudio).noquote()
            << QStringLiteral("Recovery: WAV neu im Format %1 Hz angelegt").arg(hz(hw.sampleRate));
    }
    // A longer file keeps its format and content; nothing is added until the device offers the old
    // format again.
    if (datei && !gleich(datei->format(), hw)) {
        qCCritical(lcAudio).noquote() << QStringLiteral(
            "Recovery: HW-Format gewechselt (%1 -> %2 Hz) – Aufnahme bleibt pausiert")
                                             .arg(hz(datei->format().sampleRate), hz(hw.sampleRate));
        m_wiederversuch.start();
        return;
    }

    // The receiver belonged to the old stream, so the new one needs its own before it connects.
    empfaengerSetzen();
    if (const auto gestartet = m_strom->verbinden(); gestartet) {
        qCInfo(lcAudio).noquote() << QStringLiteral("Engine nach Unterbrechung wieder gestartet");
    } else {
        qCCritical(lcAudio).noquote()
            << QStringLiteral("Recovery fehlgeschlagen: %1").arg(gestartet.error().errorDescription());
        m_wiederversuch.start();
    }
}
