/*
 * Runs a real DictationEngine on fake parts whose answers the test sets beforehand and whose calls
 * it can read afterwards. The factory hands out transcribers, rewriters and live sessions; its
 * transcribers and rewriters write into the factory's own protokoll through a pointer, so one list
 * shows the order of calls across them, and none of them may be used after the factory is gone.
 * The asynchronous fakes suspend for at least a millisecond before they answer, so callers go
 * through a real suspension.
 */
#include "EngineFakes.h"

#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/Schluesselbund.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"

#include <QCoroTimer>
#include <QFile>
#include <QUuid>

using namespace std::chrono_literals;

std::expected<void, Fehler> FakeRecorder::start()
{
    // Counted before the failure check, so a start that fails counts too.
    ++starts;
    if (startFehler)
        return std::unexpected(*startFehler);
    letzteDatei
        = m_ordner.filePath(QStringLiteral("velodikt-%1.wav").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Four bytes are no playable recording, but the file exists, and that is what transcribe()
    // logs: "Datei da" as long as it is there, "Datei fehlt" once it has been removed.
    QFile datei(letzteDatei);
    if (datei.open(QIODevice::WriteOnly))
        datei.write("RIFF");
    return {};
}

std::optional<QString> FakeRecorder::stop()
{
    // After a failed start letzteDatei still holds the path of the recording before it; keineDatei
    // is the way to get no file.
    if (keineDatei)
        return std::nullopt;
    return letzteDatei;
}

void FakeRecorder::setPufferEmpfaenger(PufferEmpfaenger handler)
{
    std::lock_guard sperre(m_mutex);
    m_handler = std::move(handler);
}

PufferEmpfaenger FakeRecorder::pufferEmpfaenger() const
{
    std::lock_guard sperre(m_mutex);
    return m_handler;
}

void FakeRecorder::pushAudio(const AudioBufferKopie& buffer)
{
    // The handler is copied under the lock and called after its release, so a handler may set or
    // clear itself without a deadlock. A call already under way still finishes after the handler
    // has been cleared.
    if (const PufferEmpfaenger handler = pufferEmpfaenger())
        handler(buffer.ansicht());
}

QCoro::Task<Ergebnis> FakeFileTranscriber::transcribe(QString wavPfad)
{
    *m_protokoll << QStringLiteral("transcribe(%1)")
                        .arg(QFile::exists(wavPfad) ? QStringLiteral("Datei da") : QStringLiteral("Datei fehlt"));
    // Reported before the first suspension, in list order, so progress arrives even when the
    // transcription then hangs.
    for (int prozent : std::as_const(m_fortschritte))
        if (m_fortschritt)
            m_fortschritt(prozent);
    co_await QCoro::sleepFor(1ms);
    // The flag is read again every millisecond, so a test can let the transcription go on by
    // clearing it; unset means no hanging.
    while (m_haengt && *m_haengt)
        co_await QCoro::sleepFor(1ms);
    Ergebnis ergebnis = m_ergebnis; // co_return would move from the member (g++ 12)
    // Each call uses up one result from the front. With two queued, the first two calls get those
    // and the third falls back to m_ergebnis.
    if (folge && !folge->empty()) {
        ergebnis = folge->front();
        folge->pop_front();
    }
    co_return ergebnis;
}

QCoro::Task<Ergebnis> FakeRewriter::rewrite(QString text, QString systemPrompt)
{
    *m_protokoll << m_name + QStringLiteral(".rewrite(") + text + QStringLiteral(" | ") + systemPrompt
            + QLatin1Char(')');
    co_await QCoro::sleepFor(1ms);
    const Ergebnis ergebnis = m_ergebnis; // co_return would move from the member (g++ 12)
    co_return ergebnis;
}

QCoro::Task<Ergebnis> FakeLiveSitzung::finish()
{
    // Set before the suspension, so it shows that finish() was called, not that it has answered.
    beendet = true;
    co_await QCoro::sleepFor(1ms);
    co_return ergebnis;
}

std::unique_ptr<FileTranscriber> FakeEngineFabrik::lokalTranscriber(const QString& language)
{
    protokoll << QStringLiteral("lokal(language=%1)").arg(language);
    return std::make_unique<FakeFileTranscriber>(erkennung, &protokoll, fortschritte, transkriptionHaengt);
}

std::unique_ptr<FileTranscriber> FakeEngineFabrik::openAITranscriber(
    const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
{
    protokoll << QStringLiteral("openaiTranscriber(key=%1, model=%2, language=%3, prompt=%4)")
                     .arg(apiKey, model, language, prompt);
    // The empty list means no progress reports on this way, unlike the local one and the one in
    // parts.
    return std::make_unique<FakeFileTranscriber>(erkennung, &protokoll, QList<int> {}, transkriptionHaengt);
}

std::unique_ptr<FileTranscriber> FakeEngineFabrik::openAIInTeilen(
    const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
{
    protokoll << QStringLiteral("openaiInTeilen(key=%1, model=%2, language=%3, prompt=%4)")
                     .arg(apiKey, model, language, prompt);
    auto transcriber = std::make_unique<FakeFileTranscriber>(erkennung, &protokoll, fortschritte, transkriptionHaengt);
    transcriber->folge = inTeilen;
    return transcriber;
}

std::shared_ptr<LiveSitzung> FakeEngineFabrik::liveSitzung(
    const QString& language, const QString& vocabulary, std::function<void(QString)> onUpdate)
{
    protokoll << QStringLiteral("live(language=%1, vocabulary=%2)").arg(language, vocabulary);
    // Kept here as well as returned, so a test can reach the session the engine uses; the next
    // call replaces it.
    letzteLiveSitzung = std::make_shared<FakeLiveSitzung>();
    letzteLiveSitzung->onUpdate = std::move(onUpdate);
    return letzteLiveSitzung;
}

std::unique_ptr<Rewriter> FakeEngineFabrik::gemini(const QString& apiKey, const QString& model)
{
    protokoll << QStringLiteral("gemini(key=%1, model=%2)").arg(apiKey, model);
    return std::make_unique<FakeRewriter>(QStringLiteral("gemini"), geminiErgebnis, &protokoll);
}

std::unique_ptr<Rewriter> FakeEngineFabrik::claude(const std::optional<QString>& apiKey, const QString& model)
{
    // A missing key is logged as "-", an empty one as nothing, which keeps the two apart.
    protokoll << QStringLiteral("claude(key=%1, model=%2)").arg(apiKey.value_or(QStringLiteral("-")), model);
    return std::make_unique<FakeRewriter>(QStringLiteral("claude"), claudeErgebnis, &protokoll);
}

std::unique_ptr<Rewriter> FakeEngineFabrik::openai(const QString& apiKey, const QString& model)
{
    protokoll << QStringLiteral("openai(key=%1, model=%2)").arg(apiKey, model);
    return std::make_unique<FakeRewriter>(QStringLiteral("openai"), openaiErgebnis, &protokoll);
}

EinfuegeZiel FakeAusgabe::jetzt()
{
    ++zieleErfasst;
    return EinfuegeZiel {pid_t(4242), QStringLiteral("org.kde.kate"), nullptr};
}

QCoro::Task<Ausgabeweg> FakeAusgabe::ausgeben(QString text, std::optional<EinfuegeZiel> ziel)
{
    // Text and target are recorded at once, while weg is read only after the wait.
    ausgegeben << text;
    letztesZiel = ziel;
    co_await QCoro::sleepFor(1ms);
    co_return weg;
}

EngineMitFakes::EngineMitFakes()
    : speicher(std::make_unique<FakeEinstellungsSpeicher>())
    , geheimnisse(std::make_unique<FakeSecretItems>())
    , schluesselbund(std::make_unique<Schluesselbund>(*geheimnisse))
    , eigeneModi(std::make_unique<EigeneModiSpeicher>(*schluesselbund))
    , recorder(std::make_unique<FakeRecorder>())
    , fabrik(std::make_unique<FakeEngineFabrik>())
    , ausgabe(std::make_unique<FakeAusgabe>())
    , anzeige(std::make_unique<FakeLiveAnzeige>())
{
    // Built from the bottom up: the settings need store and keyring, the rewriting chain needs the
    // settings, and the engine holds on to all of them.
    settings = std::make_unique<AppSettings>(*speicher, *schluesselbund);
    umschreibKette = std::make_unique<UmschreibKette>(*fabrik, *settings, *schluesselbund);
    engine = std::make_unique<DictationEngine>(
        *recorder, *fabrik, *umschreibKette, *ausgabe, *anzeige, *settings, *schluesselbund);
    // As at the start of the program: the custom modes are read once.
    QCoro::waitFor(eigeneModi->vorladen());
    // Drops the keyring calls made by the preloading, so a test sees only those that follow.
    geheimnisse->aufrufeVergessen();
}

EngineMitFakes::~EngineMitFakes()
{
    // Users go before what they use: the engine first, then the chain, then the settings.
    engine.reset();
    umschreibKette.reset();
    settings.reset();
}
