#pragma once

#include "platform/EinstellungsSpeicher.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

class Schluesselbund;

// Names of the keys in the defaults database.
namespace SettingsKey {
inline constexpr QLatin1StringView sttEngine("sttEngine");
inline constexpr QLatin1StringView whisperModel("whisperModel");
inline constexpr QLatin1StringView claudeModel("claudeModel");
inline constexpr QLatin1StringView language("language");
inline constexpr QLatin1StringView autoPaste("autoPaste");
inline constexpr QLatin1StringView liveOverlay("liveOverlay");
inline constexpr QLatin1StringView vocabulary("vocabulary");
inline constexpr QLatin1StringView geminiFuerPolnisch("geminiFuerPolnisch");
inline constexpr QLatin1StringView openaiEndpoint("openaiEndpoint");
inline constexpr QLatin1StringView anthropicEndpoint("anthropicEndpoint");
inline constexpr QLatin1StringView geminiEndpoint("geminiEndpoint");
inline constexpr QLatin1StringView feldwechselZwischenablage("feldwechselZwischenablage");
inline constexpr QLatin1StringView hoertZuAnzeige("hoertZuAnzeige");
inline constexpr QLatin1StringView auswahlUmschreiben("auswahlUmschreiben");
inline constexpr QLatin1StringView korrekturenLernen("korrekturenLernen");
inline constexpr QLatin1StringView wortVorschlaege("wortVorschlaege");
inline constexpr QLatin1StringView wortVorschlaegeVerworfen("wortVorschlaegeVerworfen");
inline constexpr QLatin1StringView appModi("appModi");
inline constexpr QLatin1StringView vorlesenOhneGemini("vorlesenOhneGemini");
inline constexpr QLatin1StringView wortlisteOrdner("wortlisteOrdner");
inline constexpr QLatin1StringView komprimiertHochladen("komprimiertHochladen");
inline constexpr QLatin1StringView besprechungUeberOpenAI("besprechungUeberOpenAI");
} // namespace SettingsKey

// The user's preferences, read from the defaults database with their defaults, and
// whether an API key is available for each service. Every property notifies on change,
// also when the database was changed by someone else. Reading never writes a default.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString sttEngine READ sttEngine WRITE setSttEngine NOTIFY sttEngineChanged)
    Q_PROPERTY(QString whisperModel READ whisperModel WRITE setWhisperModel NOTIFY whisperModelChanged)
    Q_PROPERTY(QString claudeModel READ claudeModel WRITE setClaudeModel NOTIFY claudeModelChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool autoPaste READ autoPaste WRITE setAutoPaste NOTIFY autoPasteChanged)
    Q_PROPERTY(bool liveOverlay READ liveOverlay WRITE setLiveOverlay NOTIFY liveOverlayChanged)
    Q_PROPERTY(QString vocabulary READ vocabulary WRITE setVocabulary NOTIFY vocabularyChanged)
    Q_PROPERTY(
        bool geminiFuerPolnisch READ geminiFuerPolnisch WRITE setGeminiFuerPolnisch NOTIFY geminiFuerPolnischChanged)
    Q_PROPERTY(QString openaiEndpoint READ openaiEndpoint WRITE setOpenaiEndpoint NOTIFY openaiEndpointChanged)
    Q_PROPERTY(
        QString anthropicEndpoint READ anthropicEndpoint WRITE setAnthropicEndpoint NOTIFY anthropicEndpointChanged)
    Q_PROPERTY(QString geminiEndpoint READ geminiEndpoint WRITE setGeminiEndpoint NOTIFY geminiEndpointChanged)
    Q_PROPERTY(
        bool vorlesenOhneGemini READ vorlesenOhneGemini WRITE setVorlesenOhneGemini NOTIFY vorlesenOhneGeminiChanged)
    Q_PROPERTY(QString wortlisteOrdner READ wortlisteOrdner WRITE setWortlisteOrdner NOTIFY wortlisteOrdnerChanged)
    Q_PROPERTY(bool komprimiertHochladen READ komprimiertHochladen WRITE setKomprimiertHochladen NOTIFY
            komprimiertHochladenChanged)
    Q_PROPERTY(bool besprechungUeberOpenAI READ besprechungUeberOpenAI WRITE setBesprechungUeberOpenAI NOTIFY
            besprechungUeberOpenAIChanged)
    Q_PROPERTY(bool feldwechselZwischenablage READ feldwechselZwischenablage WRITE setFeldwechselZwischenablage NOTIFY
            feldwechselZwischenablageChanged)
    Q_PROPERTY(bool hoertZuAnzeige READ hoertZuAnzeige WRITE setHoertZuAnzeige NOTIFY hoertZuAnzeigeChanged)
    Q_PROPERTY(
        bool auswahlUmschreiben READ auswahlUmschreiben WRITE setAuswahlUmschreiben NOTIFY auswahlUmschreibenChanged)
    Q_PROPERTY(bool korrekturenLernen READ korrekturenLernen WRITE setKorrekturenLernen NOTIFY korrekturenLernenChanged)
    Q_PROPERTY(bool hasOpenAIKey READ hasOpenAIKey WRITE setHasOpenAIKey NOTIFY hasOpenAIKeyChanged)
    Q_PROPERTY(bool hasClaudeKey READ hasClaudeKey WRITE setHasClaudeKey NOTIFY hasClaudeKeyChanged)
    Q_PROPERTY(bool hasGeminiKey READ hasGeminiKey WRITE setHasGeminiKey NOTIFY hasGeminiKeyChanged)

public:
    // Reads the key flags from the keyring (and, for Gemini, the key file) once.
    // Asks the keyring once which API keys are stored; the keyring must outlive the settings.
    AppSettings(EinstellungsSpeicher& speicher, const Schluesselbund& schluesselbund, QObject* parent = nullptr);
    ~AppSettings() override;

    static QString standardVocabulary();

    // The Gemini API key from ~/.config/gemini/api_key, trimmed; read anew on every call.
    static std::optional<QString> geminiKeyAusDatei();

    QString sttEngine() const;
    QString whisperModel() const;
    QString claudeModel() const;
    QString language() const;
    bool autoPaste() const;
    bool liveOverlay() const;
    QString vocabulary() const;
    bool geminiFuerPolnisch() const;
    QString openaiEndpoint() const;
    QString anthropicEndpoint() const;
    QString geminiEndpoint() const;
    // Reading aloud without a Gemini key, or while Gemini cannot be reached, uses the voice
    // of this computer.
    bool vorlesenOhneGemini() const;
    // A transcription server of the user's own gets Ogg Opus instead of WAV.
    bool komprimiertHochladen() const;
    // Whether recordings go up as Ogg Opus: always to OpenAI, to a server of the user's own
    // when komprimiertHochladen (many take WAV only).
    bool opusHochladen() const;
    // A meeting in a language with no speech model on this computer is recognised by the
    // transcription service instead of not at all.
    bool besprechungUeberOpenAI() const;
    // The folder a file-sync tool shares between the user's computers; empty: no syncing.
    QString wortlisteOrdner() const;
    // Whether transcription goes to another address than OpenAI's (a server of the user's own).
    bool eigenerTranskriptionsdienst() const;
    // Text for a field that lost the focus meanwhile goes to the clipboard.
    bool feldwechselZwischenablage() const;
    // The pill shows while recording and processing.
    bool hoertZuAnzeige() const;
    // Control+Alt+R rewrites the selection.
    bool auswahlUmschreiben() const;
    // Corrections the user types after a dictation suggest words for the list.
    bool korrekturenLernen() const;

    void setSttEngine(const QString& wert) { m_speicher.setzen(SettingsKey::sttEngine, wert); }
    void setWhisperModel(const QString& wert) { m_speicher.setzen(SettingsKey::whisperModel, wert); }
    void setClaudeModel(const QString& wert) { m_speicher.setzen(SettingsKey::claudeModel, wert); }
    void setLanguage(const QString& wert) { m_speicher.setzen(SettingsKey::language, wert); }
    void setAutoPaste(bool wert) { m_speicher.setzen(SettingsKey::autoPaste, wert); }
    void setLiveOverlay(bool wert) { m_speicher.setzen(SettingsKey::liveOverlay, wert); }
    void setVocabulary(const QString& wert) { m_speicher.setzen(SettingsKey::vocabulary, wert); }
    void setGeminiFuerPolnisch(bool wert) { m_speicher.setzen(SettingsKey::geminiFuerPolnisch, wert); }
    void setOpenaiEndpoint(const QString& wert) { m_speicher.setzen(SettingsKey::openaiEndpoint, wert); }
    void setAnthropicEndpoint(const QString& wert) { m_speicher.setzen(SettingsKey::anthropicEndpoint, wert); }
    void setGeminiEndpoint(const QString& wert) { m_speicher.setzen(SettingsKey::geminiEndpoint, wert); }
    void setVorlesenOhneGemini(bool wert) { m_speicher.setzen(SettingsKey::vorlesenOhneGemini, wert); }
    void setKomprimiertHochladen(bool wert) { m_speicher.setzen(SettingsKey::komprimiertHochladen, wert); }
    void setBesprechungUeberOpenAI(bool wert) { m_speicher.setzen(SettingsKey::besprechungUeberOpenAI, wert); }
    void setWortlisteOrdner(const QString& wert) { m_speicher.setzen(SettingsKey::wortlisteOrdner, wert); }
    void setFeldwechselZwischenablage(bool wert) { m_speicher.setzen(SettingsKey::feldwechselZwischenablage, wert); }
    void setHoertZuAnzeige(bool wert) { m_speicher.setzen(SettingsKey::hoertZuAnzeige, wert); }
    void setAuswahlUmschreiben(bool wert) { m_speicher.setzen(SettingsKey::auswahlUmschreiben, wert); }
    void setKorrekturenLernen(bool wert) { m_speicher.setzen(SettingsKey::korrekturenLernen, wert); }

    bool hasOpenAIKey() const { return m_hasOpenAIKey; }
    bool hasClaudeKey() const { return m_hasClaudeKey; }
    bool hasGeminiKey() const { return m_hasGeminiKey; }
    // Whether the keyring has been asked which keys it holds (shortly after start).
    bool schluesselBekannt() const { return m_schluesselGeprueft; }
    void setHasOpenAIKey(bool wert);
    void setHasClaudeKey(bool wert);
    void setHasGeminiKey(bool wert);

Q_SIGNALS:
    void sttEngineChanged();
    void whisperModelChanged();
    void claudeModelChanged();
    void languageChanged();
    void autoPasteChanged();
    void liveOverlayChanged();
    void vocabularyChanged();
    void geminiFuerPolnischChanged();
    void openaiEndpointChanged();
    void anthropicEndpointChanged();
    void geminiEndpointChanged();
    void vorlesenOhneGeminiChanged();
    void komprimiertHochladenChanged();
    void besprechungUeberOpenAIChanged();
    void wortlisteOrdnerChanged();
    void feldwechselZwischenablageChanged();
    void hoertZuAnzeigeChanged();
    void auswahlUmschreibenChanged();
    void korrekturenLernenChanged();
    void hasOpenAIKeyChanged();
    void schluesselGeprueft();
    void hasClaudeKeyChanged();
    void hasGeminiKeyChanged();

private:
    struct Eintrag;
    static const std::vector<Eintrag>& eintraege();
    EinstellungsWert wirksam(const Eintrag& eintrag) const;
    EinstellungsWert wert(QLatin1StringView key) const;
    void defaultsGeaendert();

    EinstellungsSpeicher& m_speicher;
    std::vector<EinstellungsWert> m_stand;
    static QCoro::Task<> schluesselPruefen(QPointer<AppSettings> self, const Schluesselbund& schluesselbund);

    bool m_hasOpenAIKey = false;
    bool m_openAIGesetzt = false;
    bool m_claudeGesetzt = false;
    bool m_geminiGesetzt = false;
    bool m_schluesselGeprueft = false;
    bool m_hasClaudeKey = false;
    bool m_hasGeminiKey = false;
};
