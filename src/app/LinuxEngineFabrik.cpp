/*
 * Creates the recognisers and rewriters of a dictation from shared services and the current
 * settings. Local and live recognition go to the one Spracherkennung, while the cloud clients
 * share the one network access manager, which lets them use connections that vorwaermen opened.
 * Endpoints and the Opus choice are read from the settings at each call, so a change reaches the
 * next client created, not one already handed out. The factory keeps references to its services
 * and owns none of them, so they must outlive it.
 */
#include "LinuxEngineFabrik.h"

#include "core/AppSettings.h"
#include "platform/Log.h"
#include "recognition/LiveTranscriber.h"
#include "recognition/LokalTranscriber.h"
#include "recognition/OpenAIWhisper.h"
#include "recognition/WhisperTranscriber.h"
#include "rewrite/ClaudeRewriter.h"
#include "rewrite/GeminiRewriter.h"
#include "rewrite/OpenAIRewriter.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>

namespace {

// StrictMode turns a malformed setting into an invalid, empty URL instead of a repaired guess that
// might name another host.
QUrl adresse(const QString& einstellung)
{
    return QUrl(einstellung, QUrl::StrictMode);
}

} // namespace

LinuxEngineFabrik::LinuxEngineFabrik(QNetworkAccessManager& netz, Spracherkennung& erkennung, AudioSystem& audio,
    AppSettings& settings, WhisperInTeilen::Grenzen grenzen)
    : m_netz(netz)
    , m_erkennung(erkennung)
    , m_audio(audio)
    , m_settings(settings)
    , m_grenzen(grenzen)
{ }

std::unique_ptr<FileTranscriber> LinuxEngineFabrik::lokalTranscriber(const QString& language)
{
    return std::make_unique<LokalTranscriber>(m_erkennung, language);
}

// Asks about the language set at this moment, so the answer can change whenever the language
// setting does.
bool LinuxEngineFabrik::liveVerfuegbar() const
{
    return modellVorhanden(m_settings.language());
}

// Setting values and model locales are different things: LokalTranscriber::locale translates
// first, and a model counts as present if a matching locale is found. modellVorbereiten and
// modellOrdner use the same translation, so all three speak of the same model.
bool LinuxEngineFabrik::modellVorhanden(const QString& language) const
{
    return m_erkennung.passendeLocale(LokalTranscriber::locale(language)).has_value();
}

void LinuxEngineFabrik::modellVorbereiten(const QString& language)
{
    m_erkennung.vorladen(LokalTranscriber::locale(language));
}

void LinuxEngineFabrik::vorwaermen(const QUrl& adresse)
{
    // The same access manager as the request's: it takes the connection opened here.
    if (adresse.scheme() == QStringLiteral("https")) {
        // Offering HTTP/2 as every request does: a connection opened without it is kept
        // apart from theirs, and the request would open one of its own.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        // An explicit port wins: with port 8443 in the address the connection goes there, without
        // one to 443, or to 80 for http. Any other scheme, including that of an empty URL, opens
        // nothing.
        m_netz.connectToHostEncrypted(adresse.host(), quint16(adresse.port(443)), tls);
    } else if (adresse.scheme() == QStringLiteral("http"))
        m_netz.connectToHost(adresse.host(), quint16(adresse.port(80)));
}

QString LinuxEngineFabrik::modellOrdner(const QString& language) const
{
    return m_erkennung.modellOrdner(LokalTranscriber::locale(language));
}

// Sends a recording as a single upload; openAIInTeilen is the counterpart that splits it.
// leichterUpload gets the Opus setting as it stands now.
std::unique_ptr<FileTranscriber> LinuxEngineFabrik::openAITranscriber(
    const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
{
    return std::make_unique<WhisperTranscriber>(
        OpenAIWhisper(apiKey, model, language, prompt, HttpDienst {&m_netz, adresse(m_settings.openaiEndpoint())},
            WhisperTranscriber::leichterUpload(m_audio, m_erkennung, m_settings.opusHochladen())));
}

std::unique_ptr<FileTranscriber> LinuxEngineFabrik::openAIInTeilen(
    const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
{
    // Read once, because the file format, the MIME type and the file name below must agree: Opus
    // pieces go out as audio/ogg named audio.ogg, the others as audio/wav named audio.wav.
    const bool opus = m_settings.opusHochladen();
    const UploadDatei::Art art = opus ? UploadDatei::Art::opus : UploadDatei::Art::wav;
    // Captures the two services rather than `this`, so the function doesn't depend on the
    // factory's lifetime, only on theirs. `abbruch` is handed through by reference, so a
    // cancellation can be seen while the splitting is still going on.
    WhisperInTeilen::Zerleger zerleger = [&audio = m_audio, &erkennung = m_erkennung, art](const QString& pfad,
                                             qint64 bytes, std::int64_t proben, const std::atomic<bool>& abbruch) {
        return UploadDatei::inTeilen(audio, erkennung, pfad, art, bytes, proben, abbruch);
    };
    return std::make_unique<WhisperInTeilen>(
        OpenAIWhisper(apiKey, model, language, prompt, HttpDienst {&m_netz, adresse(m_settings.openaiEndpoint())}),
        std::move(zerleger), opus ? QByteArray("audio/ogg") : QByteArray("audio/wav"),
        opus ? QByteArray("audio.ogg") : QByteArray("audio.wav"), m_grenzen);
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

// The key may be missing here, unlike for the other two rewriters; it is passed on unchanged, and
// ClaudeRewriter deals with its absence.
std::unique_ptr<Rewriter> LinuxEngineFabrik::claude(const std::optional<QString>& apiKey, const QString& model)
{
    return std::make_unique<ClaudeRewriter>(
        apiKey, model, HttpDienst {&m_netz, adresse(m_settings.anthropicEndpoint())});
}

std::unique_ptr<Rewriter> LinuxEngineFabrik::openai(const QString& apiKey, const QString& model)
{
    return std::make_unique<OpenAIRewriter>(apiKey, model, HttpDienst {&m_netz, adresse(m_settings.openaiEndpoint())});
}
