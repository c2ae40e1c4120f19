/*
 * Reads the preferences from the settings store, with a fallback for each, and tracks which
 * services have an API key. The table from eintraege() ties a key to its fallback and its change
 * signal. Getters look the value up in the store on each call, while m_stand only remembers the
 * values last seen, so that defaultsGeaendert() knows which signals to send. The key flags come
 * from the Gemini key file, then from the keyring through a coroutine the constructor starts; a
 * flag set through its setter wins over the keyring's answer.
 */
#include "AppSettings.h"

#include "Erkennung.h"
#include "Schluesselbund.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

struct AppSettings::Eintrag {
    QLatin1StringView key;
    EinstellungsWert standard;
    void (AppSettings::*signal)();
};

// The row order is shared with m_stand, where index i belongs to row i. The table is built once,
// on the first call, and never changes, so the two keep matching.
const std::vector<AppSettings::Eintrag>& AppSettings::eintraege()
{
    static const std::vector<Eintrag> tabelle = {
        {SettingsKey::sttEngine, erkennungsId(VeloErkennung::lokal), &AppSettings::sttEngineChanged},
        {SettingsKey::whisperModel, QStringLiteral("gpt-4o-transcribe"), &AppSettings::whisperModelChanged},
        {SettingsKey::claudeModel, QStringLiteral("claude-sonnet-4-6"), &AppSettings::claudeModelChanged},
        {SettingsKey::language, QStringLiteral("de"), &AppSettings::languageChanged},
        {SettingsKey::autoPaste, true, &AppSettings::autoPasteChanged},
        {SettingsKey::liveOverlay, true, &AppSettings::liveOverlayChanged},
        {SettingsKey::vocabulary, standardVocabulary(), &AppSettings::vocabularyChanged},
        {SettingsKey::geminiFuerPolnisch, true, &AppSettings::geminiFuerPolnischChanged},
        {SettingsKey::openaiEndpoint, QStringLiteral("https://api.openai.com"), &AppSettings::openaiEndpointChanged},
        {SettingsKey::anthropicEndpoint, QStringLiteral("https://api.anthropic.com"),
            &AppSettings::anthropicEndpointChanged},
        {SettingsKey::geminiEndpoint, QStringLiteral("https://generativelanguage.googleapis.com"),
            &AppSettings::geminiEndpointChanged},
        {SettingsKey::vorlesenOhneGemini, true, &AppSettings::vorlesenOhneGeminiChanged},
        {SettingsKey::wortlisteOrdner, QString(), &AppSettings::wortlisteOrdnerChanged},
        {SettingsKey::feldwechselZwischenablage, true, &AppSettings::feldwechselZwischenablageChanged},
        {SettingsKey::hoertZuAnzeige, true, &AppSettings::hoertZuAnzeigeChanged},
        {SettingsKey::auswahlUmschreiben, true, &AppSettings::auswahlUmschreibenChanged},
        {SettingsKey::korrekturenLernen, true, &AppSettings::korrekturenLernenChanged},
        {SettingsKey::komprimiertHochladen, false, &AppSettings::komprimiertHochladenChanged},
        {SettingsKey::besprechungUeberOpenAI, false, &AppSettings::besprechungUeberOpenAIChanged},
    };
    return tabelle;
}

AppSettings::AppSettings(EinstellungsSpeicher& speicher, const Schluesselbund& schluesselbund, QObject* parent)
    : QObject(parent)
    , m_speicher(speicher)
{
    // Filled before the signal is connected, because defaultsGeaendert() indexes m_stand by table
    // row and needs a value for each.
    for (const Eintrag& eintrag : eintraege())
        m_stand.push_back(wirksam(eintrag));
    connect(&m_speicher, &EinstellungsSpeicher::changed, this, &AppSettings::defaultsGeaendert);

    // The file comes first because schluesselPruefen() counts a Gemini flag already set as a key
    // present.
    m_hasGeminiKey = geminiKeyAusDatei().has_value();
    schluesselPruefen(this, schluesselbund);
}

AppSettings::~AppSettings() = default;

QString AppSettings::standardVocabulary()
{
    return QStringLiteral(
        "Innenausbau Wendrath, Ostkamp, Lindhoven, Brakelsiel, Hausverwaltung, Bauvorhaben, Gewerk, Aufmaß, "
        "Trockenbau, Zarge, Türblatt, Laibung, Anschlag, Multifunktionsband, Rollladenkasten, OKNOPLAST, Pirnar, "
        "VELUX, Halmer, Angebot, Rechnung, Anzahlung, Schlussrechnung");
}

std::optional<QString> AppSettings::geminiKeyAusDatei()
{
    QFile datei(QDir::homePath() + QStringLiteral("/.config/gemini/api_key"));
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error too. Decoding happens
    // while the QString is built, so hasError() can be asked only after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(utf8(datei.readAll())).trimmed();
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

EinstellungsWert AppSettings::wirksam(const Eintrag& eintrag) const
{
    const EinstellungsWert gespeichert = m_speicher.wert(eintrag.key);
    // A stored value of another type than the fallback is ignored: text stored under autoPaste,
    // whose fallback is a bool, gives true. So the result has the fallback's type, which alsText()
    // and alsBool() rely on.
    return gespeichert.index() == eintrag.standard.index() ? gespeichert : eintrag.standard;
}

// The key must have a row in the table. wortVorschlaege, wortVorschlaegeVerworfen and appModi have
// none, and asking for them here is undefined behaviour.
EinstellungsWert AppSettings::wert(QLatin1StringView key) const
{
    for (const Eintrag& eintrag : eintraege())
        if (eintrag.key == key)
            return wirksam(eintrag);
    Q_UNREACHABLE();
}

// This slot is not told which key changed, so each row is compared with its remembered value. When
// language goes from de to pl, its signal is sent; a row whose value is the same sends nothing.
void AppSettings::defaultsGeaendert()
{
    const auto& tabelle = eintraege();
    for (size_t i = 0; i < tabelle.size(); ++i) {
        EinstellungsWert neu = wirksam(tabelle[i]);
        if (neu == m_stand[i])
            continue;
        // Stored before the signal goes out, so that a slot which writes a setting and brings
        // control back here does not get the same change reported twice.
        m_stand[i] = std::move(neu);
        Q_EMIT(this->*tabelle[i].signal)();
    }
}

namespace {
// std::get throws on another type, so this fits only keys whose fallback is a QString.
QString alsText(const EinstellungsWert& wert)
{
    return std::get<QString>(wert);
}
bool alsBool(const EinstellungsWert& wert)
{
    return std::get<bool>(wert);
}
} // namespace

QString AppSettings::sttEngine() const
{
    return alsText(wert(SettingsKey::sttEngine));
}
QString AppSettings::whisperModel() const
{
    return alsText(wert(SettingsKey::whisperModel));
}
QString AppSettings::claudeModel() const
{
    return alsText(wert(SettingsKey::claudeModel));
}
QString AppSettings::language() const
{
    return alsText(wert(SettingsKey::language));
}
bool AppSettings::autoPaste() const
{
    return alsBool(wert(SettingsKey::autoPaste));
}
bool AppSettings::liveOverlay() const
{
    return alsBool(wert(SettingsKey::liveOverlay));
}
QString AppSettings::vocabulary() const
{
    return alsText(wert(SettingsKey::vocabulary));
}
bool AppSettings::geminiFuerPolnisch() const
{
    return alsBool(wert(SettingsKey::geminiFuerPolnisch));
}

bool AppSettings::vorlesenOhneGemini() const
{
    return alsBool(wert(SettingsKey::vorlesenOhneGemini));
}

bool AppSettings::komprimiertHochladen() const
{
    return alsBool(wert(SettingsKey::komprimiertHochladen));
}

bool AppSettings::opusHochladen() const
{
    return !eigenerTranskriptionsdienst() || komprimiertHochladen();
}

bool AppSettings::besprechungUeberOpenAI() const
{
    return alsBool(wert(SettingsKey::besprechungUeberOpenAI));
}

QString AppSettings::wortlisteOrdner() const
{
    return alsText(wert(SettingsKey::wortlisteOrdner));
}

bool AppSettings::feldwechselZwischenablage() const
{
    return alsBool(wert(SettingsKey::feldwechselZwischenablage));
}

bool AppSettings::hoertZuAnzeige() const
{
    return alsBool(wert(SettingsKey::hoertZuAnzeige));
}

bool AppSettings::auswahlUmschreiben() const
{
    return alsBool(wert(SettingsKey::auswahlUmschreiben));
}

bool AppSettings::korrekturenLernen() const
{
    return alsBool(wert(SettingsKey::korrekturenLernen));
}
QString AppSettings::openaiEndpoint() const
{
    return alsText(wert(SettingsKey::openaiEndpoint));
}
QString AppSettings::anthropicEndpoint() const
{
    return alsText(wert(SettingsKey::anthropicEndpoint));
}
QString AppSettings::geminiEndpoint() const
{
    return alsText(wert(SettingsKey::geminiEndpoint));
}

// Only slashes at the end of the path are dropped: the default address with a slash added still
// counts as OpenAI's, with /v1 added it counts as another. QUrl lowers the case of the host, so
// capitals there make no difference.
bool AppSettings::eigenerTranskriptionsdienst() const
{
    const auto ohneSchraegstrich = [](QUrl url) {
        QString pfad = url.path();
        while (pfad.endsWith(QLatin1Char('/')))
            pfad.chop(1);
        url.setPath(pfad);
        return url;
    };
    return ohneSchraegstrich(QUrl(openaiEndpoint().trimmed()))
        != ohneSchraegstrich(QUrl(QStringLiteral("https://api.openai.com")));
}

// Static, with a QPointer in place of this, because the settings may be destroyed during a wait;
// hence the test before self or the keyring is touched again. The flags change only once all three
// answers are in.
QCoro::Task<> AppSettings::schluesselPruefen(QPointer<AppSettings> self, const Schluesselbund& schluesselbund)
{
    // Only presence is kept; the keys themselves are dropped right here. The keyring is
    // another program, so it is asked away from this thread; what the settings window
    // said meanwhile is newer and stays.
    // A locked key is still a stored one: the overview must not ask for it to be set up.
    const auto da = [](const Schluesselbund::Lesung& l) { return l.wert.has_value() || l.gesperrt; };
    // The keyring outlives the settings: while they are there, it may be asked again.
    const bool openai = da(co_await schluesselbund.lesen(QString(SchluesselbundDienst::openai)));
    if (!self)
        co_return;
    const bool claude = da(co_await schluesselbund.lesen(QString(SchluesselbundDienst::claude)));
    if (!self)
        co_return;
    const bool gemini = da(co_await schluesselbund.lesen(QString(SchluesselbundDienst::gemini)));
    if (!self)
        co_return;
    // std::exchange stores the answer and returns the old flag, so the signal marks a real change.
    // Once the setter has run, the answer is not stored at all.
    if (!self->m_openAIGesetzt && std::exchange(self->m_hasOpenAIKey, openai) != openai)
        Q_EMIT self->hasOpenAIKeyChanged();
    if (!self->m_claudeGesetzt && std::exchange(self->m_hasClaudeKey, claude) != claude)
        Q_EMIT self->hasClaudeKeyChanged();
    // A no from the keyring must not undo the key file: false here with a flag already true stays
    // true.
    const bool geminiDa = gemini || self->m_hasGeminiKey;
    if (!self->m_geminiGesetzt && std::exchange(self->m_hasGeminiKey, geminiDa) != geminiDa)
        Q_EMIT self->hasGeminiKeyChanged();
    self->m_schluesselGeprueft = true;
    Q_EMIT self->schluesselGeprueft();
}

// The mark is set even when the value stays the same: setting false on a false flag sends no
// signal, yet a late keyring answer of true no longer overrides it. The other two setters work
// alike.
void AppSettings::setHasOpenAIKey(bool wert)
{
    m_openAIGesetzt = true;
    if (std::exchange(m_hasOpenAIKey, wert) != wert)
        Q_EMIT hasOpenAIKeyChanged();
}

void AppSettings::setHasClaudeKey(bool wert)
{
    m_claudeGesetzt = true;
    if (std::exchange(m_hasClaudeKey, wert) != wert)
        Q_EMIT hasClaudeKeyChanged();
}

void AppSettings::setHasGeminiKey(bool wert)
{
    m_geminiGesetzt = true;
    if (std::exchange(m_hasGeminiKey, wert) != wert)
        Q_EMIT hasGeminiKeyChanged();
}
