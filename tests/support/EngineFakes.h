#pragma once

#include "core/Ausgabe.h"
#include "core/EngineFabrik.h"
#include "core/LiveAnzeige.h"
#include "core/Recorder.h"
#include "core/SelektionsAktionen.h"
#include "rewrite/UmschreibKette.h"

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

using Ergebnis = std::expected<QString, Fehler>;

inline Ergebnis fehlschlag(const QString& beschreibung)
{
    return std::unexpected(Fehler(beschreibung));
}

// A recorder that writes a real (small) file per recording, so deletion can be checked.
class FakeRecorder final : public Recorder {
public:
    std::expected<void, Fehler> start() override;
    std::optional<QString> stop() override;
    std::optional<Fehler> schreibFehler() const override { return schreibfehler; }
    void setPufferEmpfaenger(PufferEmpfaenger handler) override;
    PufferEmpfaenger pufferEmpfaenger() const override;

    // Calls the installed handler the way the capture thread would.
    void pushAudio(const AudioBufferKopie& buffer);

    std::optional<Fehler> startFehler;
    bool keineDatei = false;
    std::optional<Fehler> schreibfehler;
    QString letzteDatei;
    int starts = 0;

private:
    QTemporaryDir m_ordner;
    mutable std::mutex m_mutex;
    PufferEmpfaenger m_handler;
};

class FakeFileTranscriber final : public FileTranscriber {
public:
    explicit FakeFileTranscriber(Ergebnis ergebnis, QStringList* protokoll, QList<int> fortschritte = {},
        std::shared_ptr<const bool> haengt = {})
        : m_ergebnis(std::move(ergebnis))
        , m_protokoll(protokoll)
        , m_fortschritte(std::move(fortschritte))
        , m_haengt(std::move(haengt))
    { }
    QCoro::Task<Ergebnis> transcribe(QString wavPfad) override;
    void setFortschritt(std::function<void(int)> fortschritt) override { m_fortschritt = std::move(fortschritt); }

    // The results of one transcription after the other; when none is left, the one given.
    std::shared_ptr<std::deque<Ergebnis>> folge;

private:
    Ergebnis m_ergebnis;
    QStringList* m_protokoll;
    QList<int> m_fortschritte;
    // Shared: a transcription may still be under way when the test's factory is gone.
    std::shared_ptr<const bool> m_haengt;
    std::function<void(int)> m_fortschritt;
};

class FakeRewriter final : public Rewriter {
public:
    FakeRewriter(QString name, Ergebnis ergebnis, QStringList* protokoll)
        : m_name(std::move(name))
        , m_ergebnis(std::move(ergebnis))
        , m_protokoll(protokoll)
    { }
    QCoro::Task<Ergebnis> rewrite(QString text, QString systemPrompt) override;

private:
    QString m_name;
    Ergebnis m_ergebnis;
    QStringList* m_protokoll;
};

class FakeLiveSitzung final : public LiveSitzung {
public:
    void append(AudioBufferKopie buffer) override { angehaengt += buffer.frames(); }
    QCoro::Task<Ergebnis> finish() override;
    void cancel() override { abgebrochen = true; }
    bool vollstaendig() const override { return !unvollstaendig; }

    std::function<void(QString)> onUpdate;
    Ergebnis ergebnis = QString();
    bool unvollstaendig = false;
    std::atomic<qsizetype> angehaengt = 0;
    bool beendet = false;
    bool abgebrochen = false;
};

// Makes scripted clients and writes every construction and call into `protokoll`,
// e.g. "claude(key=k1, model=claude-sonnet-4-6)" and "claude.rewrite(text | prompt)".
class FakeEngineFabrik final : public EngineFabrik {
public:
    std::unique_ptr<FileTranscriber> lokalTranscriber(const QString& language) override;
    std::unique_ptr<FileTranscriber> openAITranscriber(
        const QString& apiKey, const QString& model, const QString& language, const QString& prompt) override;
    std::unique_ptr<FileTranscriber> openAIInTeilen(
        const QString& apiKey, const QString& model, const QString& language, const QString& prompt) override;
    bool liveVerfuegbar() const override { return live; }
    bool modellVorhanden(const QString&) const override { return modell; }
    QString modellOrdner(const QString& language) const override
    {
        return QStringLiteral("~/.local/share/velodikt/models/") + language;
    }
    void modellVorbereiten(const QString& language) override { vorbereitet << language; }
    void vorwaermen(const QUrl& adresse) override { vorgewaermt << adresse.toString(); }
    std::shared_ptr<LiveSitzung> liveSitzung(
        const QString& language, const QString& vocabulary, std::function<void(QString)> onUpdate) override;
    std::unique_ptr<Rewriter> gemini(const QString& apiKey, const QString& model) override;
    std::unique_ptr<Rewriter> claude(const std::optional<QString>& apiKey, const QString& model) override;
    std::unique_ptr<Rewriter> openai(const QString& apiKey, const QString& model) override;

    Ergebnis erkennung = QStringLiteral("erkannter Text");
    Ergebnis geminiErgebnis = QStringLiteral("Gemini-Text");
    Ergebnis claudeErgebnis = QStringLiteral("Claude-Text");
    Ergebnis openaiErgebnis = QStringLiteral("OpenAI-Text");
    // What transcriptions in parts give, one after the other; then `erkennung`.
    std::shared_ptr<std::deque<Ergebnis>> inTeilen = std::make_shared<std::deque<Ergebnis>>();
    QList<int> fortschritte; // what the on-device transcriber reports while it works
    bool live = false;
    bool modell = true;
    // While set, transcriptions do not finish: the engine stays processing.
    std::shared_ptr<bool> transkriptionHaengt = std::make_shared<bool>(false);
    void transkriptionFreigeben() { *transkriptionHaengt = false; }
    std::shared_ptr<FakeLiveSitzung> letzteLiveSitzung;
    QStringList protokoll;
    QStringList vorbereitet; // the languages whose model was asked to load ahead
    QStringList vorgewaermt; // the services whose connection was opened ahead
};

class FakeAusgabe final : public Ausgabe {
public:
    EinfuegeZiel jetzt() override;
    QCoro::Task<Ausgabeweg> ausgeben(QString text, std::optional<EinfuegeZiel> ziel) override;

    Ausgabeweg weg = Ausgabeweg::einfuegen;
    int zieleErfasst = 0;
    QStringList ausgegeben;
    std::optional<EinfuegeZiel> letztesZiel;
};

class FakeSelektionsAktionen final : public SelektionsAktionen {
public:
    void vorlesenUmschalten() override { ++vorlesen; }
    void auswahlUmschreiben() override { ++umschreiben; }

    int vorlesen = 0;
    int umschreiben = 0;
};

class FakeLiveAnzeige final : public LiveAnzeige {
public:
    void setLiveText(bool sichtbar) override { liveText << sichtbar; }
    void messen(const AudioBuffer&) override { ++gemessen; }

    QList<bool> liveText;
    std::atomic<int> gemessen = 0;
};

class AppSettings;
class DictationEngine;
class FakeEinstellungsSpeicher;
class EigeneModiSpeicher;
class FakeSecretItems;
class Schluesselbund;

// The engine with fakes of all its collaborators, built on a fresh defaults store and
// keyring; rewrites go through the real chain of language models, made by the fake factory.
struct EngineMitFakes {
    EngineMitFakes();
    ~EngineMitFakes();
    EngineMitFakes(const EngineMitFakes&) = delete;
    EngineMitFakes& operator=(const EngineMitFakes&) = delete;

    std::unique_ptr<FakeEinstellungsSpeicher> speicher;
    std::unique_ptr<FakeSecretItems> geheimnisse;
    std::unique_ptr<Schluesselbund> schluesselbund;
    std::unique_ptr<EigeneModiSpeicher> eigeneModi;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<FakeRecorder> recorder;
    std::unique_ptr<FakeEngineFabrik> fabrik;
    std::unique_ptr<UmschreibKette> umschreibKette;
    std::unique_ptr<FakeAusgabe> ausgabe;
    std::unique_ptr<FakeLiveAnzeige> anzeige;
    std::unique_ptr<DictationEngine> engine;
};
