/*
 * Turns the stored engine id into a recogniser, or into a message saying why there is none.
 * waehlen() is the entry: it resolves the id and hands over to live() or openai() where more has
 * to be checked. Results without a recogniser come from ohne(), whose flag separates what the user
 * must set up first from other obstacles. Creating a recogniser does not start it; that happens
 * with transcribe().
 */
#include "ErkennerWahl.h"

#include "AppSettings.h"
#include "EngineFabrik.h"
#include "Erkennung.h"
#include "Schluesselbund.h"
#include "platform/Log.h"

namespace {

// The live session's text; should recognition have fallen behind and left audio out, the
// recording's instead, which has all of it.
class LiveAbschluss final : public FileTranscriber {
public:
    LiveAbschluss(std::shared_ptr<LiveSitzung> sitzung, std::unique_ptr<FileTranscriber> datei)
        : m_sitzung(std::move(sitzung))
        , m_datei(std::move(datei))
    { }

    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) override
    {
        // Held in the coroutine's own frame, so the session stays alive across the wait.
        const std::shared_ptr<LiveSitzung> sitzung = m_sitzung;
        auto erkannt = co_await sitzung->finish();
        // Asked only after finish(), when no more audio is to come. A complete session's result is
        // returned even if it is an error; the recording is read only when audio was left out.
        if (sitzung->vollstaendig())
            co_return erkannt;
        co_return co_await m_datei->transcribe(wavPfad);
    }

private:
    std::shared_ptr<LiveSitzung> m_sitzung;
    std::unique_ptr<FileTranscriber> m_datei;
};

ErkennerWahl::Ergebnis ohne(QString status, bool einrichten = false)
{
    return {nullptr, std::move(status), einrichten};
}

} // namespace

ErkennerWahl::ErkennerWahl(EngineFabrik& fabrik, const AppSettings& settings, const Schluesselbund& schluesselbund)
    : m_fabrik(fabrik)
    , m_settings(settings)
    , m_schluesselbund(schluesselbund)
{ }

QCoro::Task<ErkennerWahl::Ergebnis> ErkennerWahl::waehlen(
    QString engine, std::shared_ptr<LiveSitzung> live, QString hinweis) const
{
    // Resolved first, so an id without an engine ends here with its name in the message and the
    // switch deals with known engines only.
    const std::optional<VeloErkennung> erkennung = veloErkennung(engine);
    if (!erkennung)
        co_return ohne(QStringLiteral("Unbekannte Engine (") + engine
            + QStringLiteral(") – bitte in den Einstellungen neu wählen"));
    switch (*erkennung) {
    case VeloErkennung::live:
        // The parameter has the same name as the method, hence this->.
        co_return this->live(std::move(live));
    case VeloErkennung::parakeet:
        co_return ohne(QStringLiteral(
            "Parakeet gibt es auf diesem Computer nicht – bitte Engine in den Einstellungen umstellen."));
    case VeloErkennung::whisperkit:
        co_return ohne(QStringLiteral(
            "WhisperKit gibt es auf diesem Computer nicht – bitte Engine in den Einstellungen umstellen."));
    case VeloErkennung::lokal:
        // No check for a speech model here, unlike the live case, where a missing session stands
        // for a missing model.
        co_return Ergebnis {m_fabrik.lokalTranscriber(m_settings.language()), QStringLiteral("Transkribiere…")};
    case VeloErkennung::openai:
        // openai() is static and gets references to the factory, settings and keyring. Nothing
        // after its wait reads a member, which is why this object may be gone by then.
        co_return co_await openai(m_fabrik, m_settings, m_schluesselbund, std::move(hinweis));
    }
    // The cases above all return; this only covers a value outside the enum.
    co_return ohne(QString());
}

ErkennerWahl::Ergebnis ErkennerWahl::live(std::shared_ptr<LiveSitzung> sitzung) const
{
    // A null session is how the caller reports that live recognition was not available, and the
    // user can change that, so the setup flag is set.
    if (!sitzung)
        return ohne(QStringLiteral("Velo Live braucht ein Sprachmodell für diese Sprache auf diesem Computer – bitte "
                                   "eines in den Ordner ")
                + m_fabrik.modellOrdner(m_settings.language())
                + QStringLiteral(" legen oder die Engine in den Einstellungen umstellen."),
            true);
    // The file recogniser is made up front, as LiveAbschluss learns only after finish() whether it
    // is needed.
    return {std::make_unique<LiveAbschluss>(std::move(sitzung), m_fabrik.lokalTranscriber(m_settings.language())),
        QStringLiteral("Finalisiere…")};
}

QCoro::Task<ErkennerWahl::Ergebnis> ErkennerWahl::openai(
    EngineFabrik& fabrik, const AppSettings& settings, const Schluesselbund& schluesselbund, QString hinweis)
{
    // Three outcomes follow: locked (message, no setup flag), no key (message with setup flag,
    // unless the user has a server of their own), and a key to use.
    const Schluesselbund::Lesung lesung = co_await schluesselbund.lesen(SchluesselbundDienst::openai);
    if (lesung.gesperrt) {
        // The key is there, only locked away: no setup to send the user to, and not
        // asked without it either.
        qCWarning(lcEngine).noquote() << QStringLiteral("Schlüsselbund gesperrt: OpenAI-Key nicht lesbar");
        co_return ohne(schluesselbundGesperrt);
    }
    auto key = lesung.wert;
    // A transcription server of the user's own needs no OpenAI key: it is asked without one.
    if (!key && settings.eigenerTranskriptionsdienst())
        key = QString();
    if (!key)
        co_return ohne(QStringLiteral("Kein OpenAI-Key hinterlegt"), true);
    co_return Ergebnis {fabrik.openAITranscriber(*key, settings.whisperModel(), settings.language(), hinweis),
        QStringLiteral("Transkribiere…")};
}
