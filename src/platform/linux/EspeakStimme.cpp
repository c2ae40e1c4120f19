/*
 * Turns text into WAV data with espeak-ng. sprechen() hands the text to synthetisieren() on the
 * pool's single thread, a callback gathers the samples there, and the waiting coroutine wraps them
 * as WAV or passes on the error text. Initialisation and sample rate are shared by all instances,
 * each with a thread of its own, hence the process-wide lock.
 */
#include "EspeakStimme.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>
#include <espeak-ng/speak_lib.h>
#include <mutex>

namespace {

struct Ergebnis {
    bool ok = false;
    QByteArray pcm;
    int rate = 0;
    QString fehler;
};

// espeak-ng is one synthesiser for the whole process.
std::mutex s_sperre;
int s_rate = 0;

Ergebnis synthetisieren(const QByteArray& text, const QByteArray& sprache)
{
    std::lock_guard guard(s_sperre);
    // A rate above 0 doubles as the sign that initialisation succeeded; after a failure the next
    // request tries again.
    if (s_rate <= 0) {
        // Without this option espeak-ng ends the whole program when its data is missing.
        s_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (s_rate <= 0)
            return {false, {}, 0, QStringLiteral("Die Stimme dieses Computers (espeak-ng) ist nicht installiert.")};
        espeak_SetSynthCallback([](short* samples, int anzahl, espeak_EVENT* ereignisse) {
            // user_data is the address of pcm given to espeak_Synth() below. 1000 samples add 2000
            // bytes; returning 0 lets the synthesis go on.
            auto* ziel = static_cast<QByteArray*>(ereignisse ? ereignisse->user_data : nullptr);
            if (ziel && samples && anzahl > 0)
                ziel->append(reinterpret_cast<const char*>(samples), qsizetype(anzahl) * qsizetype(sizeof(short)));
            return 0;
        });
    }
    if (espeak_SetVoiceByName(sprache.constData()) != EE_OK && espeak_SetVoiceByName("de") != EE_OK)
        return {false, {}, 0,
            QStringLiteral("Die Stimme dieses Computers hat keine Sprache „%1“.").arg(QString::fromUtf8(sprache))};
    QByteArray pcm;
    // In synchronous mode this returns only after the last callback, so the address of the local
    // pcm stays valid throughout. The + 1 counts the terminating zero.
    const espeak_ERROR fehler
        = espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &pcm);
    if (fehler != EE_OK)
        return {false, {}, 0, QStringLiteral("Die Stimme dieses Computers konnte den Text nicht sprechen.")};
    return {true, pcm, s_rate, {}};
}

} // namespace

EspeakStimme::EspeakStimme()
    : m_faden(new QThreadPool)
{
    m_faden->setMaxThreadCount(1);
    m_faden->setExpiryTimeout(-1); // espeak-ng's state belongs to one thread
}

EspeakStimme::~EspeakStimme()
{
    // Requests not yet started are dropped; a running one is waited for before the pool goes.
    m_faden->clear();
    m_faden->waitForDone();
    delete m_faden;
}

QCoro::Task<std::expected<WavDatei, Fehler>> EspeakStimme::sprechen(QString text, QString sprache)
{
    QFuture<Ergebnis> arbeit = QtConcurrent::run(m_faden, synthetisieren, text.toUtf8(), sprache.toUtf8());
    const Ergebnis ergebnis = co_await arbeit;
    if (!ergebnis.ok)
        co_return std::unexpected(Fehler(ergebnis.fehler));
    co_return WavDatei {wavAusPcm16(ergebnis.pcm, quint32(ergebnis.rate))};
}
