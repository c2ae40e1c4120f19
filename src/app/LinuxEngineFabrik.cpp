#include "LinuxEngineFabrik.h"

#include "core/AppSettings.h"
#include "platform/Log.h"
#include "platform/linux/UploadWav.h"
#include "recognition/LiveTranscriber.h"
#include "recognition/LokalTranscriber.h"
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

// 16 kHz mono is what the service works at; the recording itself stays as it is.
// Should a recording not convert, it goes up as it is, as before.
OpenAIWhisper::UploadDaten leicht(const QString& wavPfad, qint64 hoechstens)
{
    UploadWav::Ergebnis e = UploadWav::umwandeln(wavPfad, hoechstens);
    if (e.fehler) {
        qCWarning(lcEngine).noquote() << "Aufnahme nicht umgewandelt, wird unverändert gesendet:"
                                      << e.fehler->errorDescription();
        return OpenAIWhisper::unveraendert(wavPfad, hoechstens);
    }
    return {std::move(e.wav), e.zuGross, std::nullopt};
}

QUrl adresse(const QString& einstellung)
{
    return QUrl(einstellung, QUrl::StrictMode);
}

} // namespace

LinuxEngineFabrik::LinuxEngineFabrik(QNetworkAccessManager& netz, Spracherkennung& erkennung, AppSettings& settings)
    : m_netz(netz)
    , m_erkennung(erkennung)
    , m_settings(settings)
{ }

std::unique_ptr<FileTranscriber> LinuxEngineFabrik::lokalTranscriber(const QString& language)
{
    return std::make_unique<LokalTranscriber>(m_erkennung, language);
}

bool LinuxEngineFabrik::liveVerfuegbar() const
{
    return modellVorhanden(m_settings.language());
}

bool LinuxEngineFabrik::modellVorhanden(const QString& language) const
{
    return m_erkennung.passendeLocale(LokalTranscriber::locale(language)).has_value();
}

void LinuxEngineFabrik::modellVorbereiten(const QString& language)
{
    m_erkennung.vorladen(LokalTranscriber::locale(language));
}

QString LinuxEngineFabrik::modellOrdner(const QString& language) const
{
    return m_erkennung.modellOrdner(LokalTranscriber::locale(language));
}

std::unique_ptr<FileTranscriber> LinuxEngineFabrik::openAITranscriber(
    const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
{
    return std::make_unique<WhisperTranscriber>(OpenAIWhisper(
        apiKey, model, language, prompt, HttpDienst {&m_netz, adresse(m_settings.openaiEndpoint())}, &leicht));
}

std::shared_ptr<LiveSitzung> LinuxEngineFabrik::liveSitzung(
    const QString& language, const QString& vocabulary, std::function<void(QString)> onUpdate)
{
    return std::make_shared<LiveTranscriber>(m_erkennung, language, vocabulary, std::move(onUpdate));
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
