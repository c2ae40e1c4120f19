#include "LinuxEngineFabrik.h"

#include "core/AppSettings.h"
#include "recognition/OpenAIWhisper.h"
#include "rewrite/ClaudeRewriter.h"
#include "rewrite/GeminiRewriter.h"
#include "rewrite/OpenAIRewriter.h"

namespace {

class WhisperTranscriber final : public FileTranscriber {
public:
    explicit WhisperTranscriber(OpenAIWhisper whisper)
        : m_whisper(std::move(whisper))
    { }
    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) override
    {
        return m_whisper.transcribe(std::move(wavPfad));
    }

private:
    OpenAIWhisper m_whisper;
};

// On-device recognition needs a recogniser model, which this build does not load yet.
class OhneGeraeteErkennung final : public FileTranscriber {
public:
    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString) override
    {
        co_return std::unexpected(Fehler(QStringLiteral("Apple-Spracherkennung für diese Sprache nicht verfügbar.")));
    }
};

QUrl adresse(const QString& einstellung)
{
    return QUrl(einstellung, QUrl::StrictMode);
}

} // namespace

LinuxEngineFabrik::LinuxEngineFabrik(QNetworkAccessManager& netz, AppSettings& settings)
    : m_netz(netz)
    , m_settings(settings)
{ }

std::unique_ptr<FileTranscriber> LinuxEngineFabrik::appleTranscriber(const QString&)
{
    return std::make_unique<OhneGeraeteErkennung>();
}

std::unique_ptr<FileTranscriber> LinuxEngineFabrik::openAITranscriber(
    const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
{
    return std::make_unique<WhisperTranscriber>(
        OpenAIWhisper(apiKey, model, language, prompt, HttpDienst {&m_netz, adresse(m_settings.openaiEndpoint())}));
}

std::shared_ptr<LiveSitzung> LinuxEngineFabrik::liveSitzung(
    const QString&, const QString&, std::function<void(QString)>)
{
    return nullptr;
}

std::unique_ptr<Rewriter> LinuxEngineFabrik::gemini(const QString& apiKey, const QString& model)
{
    return std::make_unique<GeminiRewriter>(apiKey, model, HttpDienst {&m_netz, adresse(m_settings.geminiEndpoint())});
}

std::unique_ptr<Rewriter> LinuxEngineFabrik::claude(const std::optional<QString>& apiKey, const QString& model)
{
    return std::make_unique<ClaudeRewriter>(
        apiKey, model, HttpDienst {&m_netz, adresse(m_settings.anthropicEndpoint())});
}

std::unique_ptr<Rewriter> LinuxEngineFabrik::openai(const QString& apiKey, const QString& model)
{
    return std::make_unique<OpenAIRewriter>(apiKey, model, HttpDienst {&m_netz, adresse(m_settings.openaiEndpoint())});
}
