/*
 * Runs a dictation from the start of the recording to the finished text. startRecording() fixes
 * mode, engine and target and starts the recorder, whose buffers can go to a live session and to
 * the display. stopAndProcess() ends the recording and queues process(), which has the file
 * transcribed and passes the text to ausgeben() for rewriting, history and output. m_isRecording
 * and m_isProcessing keep a second dictation from starting meanwhile. Code that goes on after a
 * wait first checks a QPointer, as the engine may be gone by then.
 */
#include "DictationEngine.h"

#include "AppSettings.h"
#include "EngineFabrik.h"
#include "ErkennerWahl.h"
#include "LiveAnzeige.h"
#include "Recorder.h"
#include "Schluesselbund.h"
#include "Text.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

void loeschen(const QString& pfad)
{
    QFile::remove(pfad);
}

} // namespace

DictationEngine::DictationEngine(Recorder& recorder, EngineFabrik& fabrik, Umschreibung& umschreibung, Ausgabe& ausgabe,
    LiveAnzeige& anzeige, AppSettings& settings, const Schluesselbund& schluesselbund, QObject* parent)
    : QObject(parent)
    , m_recorder(recorder)
    , m_fabrik(fabrik)
    , m_umschreibung(umschreibung)
    , m_ausgabe(ausgabe)
    , m_anzeige(anzeige)
    , m_settings(settings)
    , m_schluesselbund(schluesselbund)
    , m_activeEngine(settings.sttEngine())
{ }

DictationEngine::~DictationEngine()
{
    // The recorder is only borrowed, and its receiver may point at the display and hold the live
    // session, so it is taken out before the engine goes.
    m_recorder.setPufferEmpfaenger({});
}

QString DictationEngine::aufmassWortliste()
{
    return QStringLiteral(
        "Wohnzimmer, Schlafzimmer, Kinderzimmer, Küche, Bad, Badezimmer, Gäste-WC, Flur, Diele, Hauswirtschaftsraum, "
        "HWR, Büro, Abstellraum, Keller, Erdgeschoss, Obergeschoss, Dachgeschoss, Garage, Breite, Höhe, Tiefe, Länge, "
        "lichte Höhe, Brüstungshöhe, Sturz, Laibung, Fensterbank, Rollladenkasten, Türblatt, Zarge, Fenster, Tür, "
        "Wand, Decke, Boden, mal, Komma, Meter, Zentimeter, Millimeter, Quadratmeter, laufende Meter");
}

void DictationEngine::setStatus(const QString& status)
{
    // The new value is in place before the signal goes out, and an unchanged value sends none; the
    // setters below work the same way.
    if (std::exchange(m_status, status) != status)
        Q_EMIT statusChanged();
}

void DictationEngine::setLastResult(const QString& text)
{
    if (std::exchange(m_lastResult, text) != text)
        Q_EMIT lastResultChanged();
}

void DictationEngine::setProcessing(bool processing)
{
    if (std::exchange(m_isProcessing, processing) != processing)
        Q_EMIT isProcessingChanged();
}

void DictationEngine::setRecording(bool recording)
{
    if (std::exchange(m_isRecording, recording) != recording)
        Q_EMIT isRecordingChanged();
}

void DictationEngine::setLiveText(const QString& text)
{
    if (std::exchange(m_liveText, text) != text)
        Q_EMIT liveTextChanged();
}

// Returns the message to show, or nothing when the chosen engine has what it needs. For lokal and
// live an OpenAI key is enough without a model; a server of the user's own replaces the key only
// when openai is chosen. An engine outside these three gets no message.
std::optional<QString> DictationEngine::einrichtungFehlt() const
{
    const std::optional<VeloErkennung> engine = veloErkennung(m_settings.sttEngine());
    if (engine == VeloErkennung::openai) {
        if (m_settings.hasOpenAIKey() || m_settings.eigenerTranskriptionsdienst())
            return std::nullopt;
        return QStringLiteral("OpenAI ist gewählt, aber kein OpenAI-Key hinterlegt – Diktieren ist noch nicht "
                              "eingerichtet.");
    }
    if (engine != VeloErkennung::lokal && engine != VeloErkennung::live)
        return std::nullopt;
    if (m_fabrik.modellVorhanden(m_settings.language()) || m_settings.hasOpenAIKey())
        return std::nullopt;
    return QStringLiteral("Kein Sprachmodell für diese Sprache auf diesem Computer und kein OpenAI-Key – Diktieren "
                          "ist noch nicht eingerichtet.");
}

// Depends on m_activeMode, so startRecording() has to set the mode before a live session is
// prepared with this hint.
QString DictationEngine::erkennungsHinweis() const
{
    const QString wortliste = m_settings.vocabulary();
    return m_activeMode == Mode::aufmass ? wortliste + QStringLiteral(", ") + aufmassWortliste() : wortliste;
}

void DictationEngine::startRecording(Mode mode)
{
    if (m_isRecording || m_isProcessing)
        return;
    m_activeMode = mode;
    m_activeEngine = m_settings.sttEngine();
    // Decided once: a language changed mid-recording must not strand the live session.
    m_liveVerfuegbar = m_fabrik.liveVerfuegbar();
    m_eigeneAnweisung.reset();

    prepareLiveSessionIfNeeded();

    if (m_settings.hoertZuAnzeige()) {
        // Setting a receiver replaces the old one, so the display is added by wrapping it: a live
        // session gets the buffer first, then the display measures it. This has to follow
        // prepareLiveSessionIfNeeded(), which empties the receiver and installs that of the
        // session.
        PufferEmpfaenger vorher = m_recorder.pufferEmpfaenger();
        LiveAnzeige* anzeige = &m_anzeige;
        m_recorder.setPufferEmpfaenger([vorher = std::move(vorher), anzeige](const AudioBuffer& buffer) {
            if (vorher)
                vorher(buffer);
            anzeige->messen(buffer);
        });
    }

    const auto gestartet = m_recorder.start();
    if (!gestartet) {
        setStatus(QStringLiteral("Fehler: ") + gestartet.error().errorDescription());
        teardownLiveSession();
        return;
    }
    setRecording(true);
    setStatus(QStringLiteral("Aufnahme läuft… (") + displayName(mode) + QLatin1Char(')'));
    // Taken now, as the focus may have moved by the time the text is ready; ausgeben() passes it
    // on with the text.
    m_ziel = m_ausgabe.jetzt();
    // The model is not kept all day: it loads while the user speaks. (A live session loads
    // its own as it starts.)
    if (veloErkennung(m_activeEngine) == VeloErkennung::lokal)
        m_fabrik.modellVorbereiten(m_settings.language());
    verbindungenVorwaermen(mode);
}

void DictationEngine::verbindungenVorwaermen(Mode mode)
{
    // While the user speaks, the connections the requests will take once the key goes up;
    // only to a service we have a key for, each once.
    QList<QUrl> adressen;
    if (veloErkennung(m_activeEngine) == VeloErkennung::openai && m_settings.hasOpenAIKey())
        adressen << QUrl(m_settings.openaiEndpoint(), QUrl::StrictMode);
    // The first service the rewrite asks (without a Claude key, Claude's command line runs
    // here and needs no connection of ours).
    const bool umschreiben = mode != Mode::normal;
    // The chain names at most one service: Polish with Gemini switched on and a Gemini key takes
    // Gemini, otherwise a Claude key decides, then an OpenAI key.
    if (umschreiben && mode == Mode::polnisch && m_settings.geminiFuerPolnisch() && m_settings.hasGeminiKey())
        adressen << QUrl(m_settings.geminiEndpoint(), QUrl::StrictMode);
    else if (umschreiben && m_settings.hasClaudeKey())
        adressen << QUrl(m_settings.anthropicEndpoint(), QUrl::StrictMode);
    else if (umschreiben && m_settings.hasOpenAIKey())
        adressen << QUrl(m_settings.openaiEndpoint(), QUrl::StrictMode);
    // indexOf finds the first equal address, so repeats are skipped: with openai as engine, a
    // rewriting mode and only an OpenAI key, the list holds the same address twice; index 1 finds
    // 0 and is left out.
    for (qsizetype i = 0; i < adressen.size(); ++i)
        if (adressen.indexOf(adressen[i]) == i)
            m_fabrik.vorwaermen(adressen[i]);
}

void DictationEngine::startRecording(const ModusWahl& wahl)
{
    const Mode mode = wirksam(wahl.mode, wahl.eigeneAnweisung);
    startRecording(mode);
    if (mode == Mode::eigen && m_isRecording) {
        // Has to follow the inner call, which clears the instruction and shows the general name of
        // the mode.
        m_eigeneAnweisung = wahl.eigeneAnweisung;
        setStatus(QStringLiteral("Aufnahme läuft… (") + wahl.name + QLatin1Char(')'));
    }
}

void DictationEngine::prepareLiveSessionIfNeeded()
{
    // The receiver goes first: it shares ownership of the old session, which would otherwise live
    // on and be fed.
    m_recorder.setPufferEmpfaenger({});
    m_liveSession.reset();
    setLiveText(QString());

    if (veloErkennung(m_activeEngine) != VeloErkennung::live || !m_liveVerfuegbar)
        return;

    QPointer<DictationEngine> selbst(this);
    auto aktualisieren = [selbst](QString text) {
        // Queued to the engine's thread, so the text is set and its signal sent there, whichever
        // thread reports it.
        QMetaObject::invokeMethod(
            selbst,
            [selbst, text = std::move(text)] {
                if (selbst)
                    selbst->setLiveText(text);
            },
            Qt::QueuedConnection);
    };
    std::shared_ptr<LiveSitzung> sitzung
        = m_fabrik.liveSitzung(m_settings.language(), erkennungsHinweis(), std::move(aktualisieren));
    if (!sitzung)
        return;
    m_liveSession = sitzung;
    // The receiver shares ownership of the session, which therefore stays alive while buffers can
    // arrive. A buffer that yields no copy is left out.
    m_recorder.setPufferEmpfaenger([sitzung](const AudioBuffer& buffer) {
        if (auto kopie = AudioBufferKopie::von(buffer))
            sitzung->append(std::move(*kopie));
    });

    if (m_settings.liveOverlay())
        m_anzeige.setLiveText(true);
}

void DictationEngine::teardownLiveSession()
{
    // Buffers are cut off before cancel(), so that no new one is handed to a cancelled session.
    // All this works without a session too; m_liveText stays until the next start empties it.
    m_recorder.setPufferEmpfaenger({});
    if (m_liveVerfuegbar) {
        if (m_liveSession)
            m_liveSession->cancel();
        m_anzeige.setLiveText(false);
    }
    m_liveSession.reset();
}

void DictationEngine::stopAndProcess()
{
    if (!m_isRecording)
        return;
    const auto datei = m_recorder.stop();
    if (!datei) {
        setStatus(QStringLiteral("Keine Aufnahme"));
        setRecording(false);
        teardownLiveSession();
        return;
    }
    // Half a dictation would land as if it were all of it: say why nothing comes instead.
    if (const std::optional<Fehler> fehler = m_recorder.schreibFehler()) {
        loeschen(*datei);
        setStatus(fehler->errorDescription());
        setRecording(false);
        teardownLiveSession();
        return;
    }
    setRecording(false);
    // Set here rather than left to process(), which runs only from the event loop: until then this
    // flag makes startRecording() refuse, which also keeps m_activeMode unchanged for the queued
    // call. The live session is left standing, as process() may still use it.
    setProcessing(true);
    // Runs on by itself; the first wait hands control back to the caller.
    QMetaObject::invokeMethod(
        this, [this, pfad = *datei] { process(pfad, m_activeMode); }, Qt::QueuedConnection);
}

void DictationEngine::verwerfen()
{
    if (!m_isRecording)
        return;
    if (const auto datei = m_recorder.stop())
        loeschen(*datei);
    setRecording(false);
    teardownLiveSession();
    setStatus(QStringLiteral("Bereit"));
}

// The ending for a dictation that fails in process(). The processing flag drops last, so a slot
// that starts the next dictation on its signal does not get the new session torn down.
void DictationEngine::beenden(const QString& pfad)
{
    loeschen(pfad);
    teardownLiveSession();
    setProcessing(false);
}

// pfad and mode are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> DictationEngine::process(QString pfad, Mode mode)
{
    QPointer<DictationEngine> selbst(this);
    setProcessing(true);
    qCInfo(lcEngine).noquote() << QStringLiteral("Processing %1 mode=%2 engine=%3")
                                      .arg(QFileInfo(pfad).fileName(), modusId(mode), m_activeEngine);
    setStatus(QStringLiteral("Transkribiere…"));

    // In locals: g++ 12 mishandles temporaries inside co_await.
    const ErkennerWahl waehler(m_fabrik, m_settings, m_schluesselbund);
    std::shared_ptr<LiveSitzung> live = m_liveVerfuegbar ? m_liveSession : nullptr;
    ErkennerWahl::Ergebnis wahl = co_await waehler.waehlen(m_activeEngine, std::move(live), erkennungsHinweis());
    if (!selbst)
        co_return;
    if (!wahl.erkenner) {
        setStatus(wahl.status);
        if (wahl.einrichten)
            Q_EMIT einrichtungNoetig(status());
        beenden(pfad);
        co_return;
    }
    setStatus(wahl.status);
    const std::expected<QString, Fehler> erkannt = co_await wahl.erkenner->transcribe(pfad);
    if (!selbst)
        co_return;
    if (!erkannt) {
        setStatus(QStringLiteral("STT-Fehler: ") + erkannt.error().errorDescription());
        if (veloErkennung(m_activeEngine) == VeloErkennung::lokal && !m_fabrik.modellVorhanden(m_settings.language()))
            Q_EMIT einrichtungNoetig(erkannt.error().errorDescription());
        qCCritical(lcEngine).noquote() << QStringLiteral("STT error: %1").arg(erkannt.error().errorDescription());
        beenden(pfad);
        co_return;
    }
    // The rewrite and the output work on the text alone, so the recording can go now.
    loeschen(pfad);
    co_await ausgeben(*erkannt, mode);
}

QCoro::Task<> DictationEngine::ausgeben(QString erkannt, Mode mode)
{
    QPointer<DictationEngine> selbst(this);
    qCInfo(lcEngine).noquote() << QStringLiteral("STT raw: %1 Zeichen").arg(Text::zeichenAnzahl(erkannt));
    // White space alone counts as nothing said and leaves the last result and the history as they
    // were.
    const QString roh = erkannt.trimmed();
    if (roh.isEmpty()) {
        setStatus(QStringLiteral("Nichts verstanden"));
        qCInfo(lcEngine).noquote() << QStringLiteral("Leeres Diktat – nichts eingefügt");
        teardownLiveSession();
        setProcessing(false);
        co_return;
    }

    // The recognised text stands in if the rewrite fails, so the dictation is not lost;
    // fehlerZeigt then keeps the later success messages from covering the error.
    QString ergebnis = roh;
    bool fehlerZeigt = false;
    if (mode != Mode::normal) {
        setStatus(QStringLiteral("Schreibe um (") + displayName(mode) + QStringLiteral(")…"));
        const QString prompt
            = mode == Mode::eigen && m_eigeneAnweisung ? eigenerPrompt(*m_eigeneAnweisung) : rewritePrompt(mode);
        const UmschreibErgebnis umgeschrieben = co_await m_umschreibung.umschreiben(roh, mode, prompt);
        if (!selbst)
            co_return;
        if (umgeschrieben.ok) {
            ergebnis = umgeschrieben.text;
        } else {
            setStatus(umgeschrieben.fehler.value_or(QString()));
            fehlerZeigt = true;
        }
    }

    setLastResult(ergebnis);
    m_history.prepend({QUuid::createUuid(), QDateTime::currentDateTime(), mode, roh, ergebnis});
    // New entries go in at the front, so cutting the end drops the oldest.
    if (m_history.size() > maxHistory)
        m_history.resize(maxHistory);
    Q_EMIT historyChanged();
    if (!fehlerZeigt)
        setStatus(QStringLiteral("Fertig: ") + displayName(mode));

    // Without autoPaste the text is left in the last result and the history, and m_ziel goes
    // unused.
    if (!m_settings.autoPaste()) {
        teardownLiveSession();
        setProcessing(false);
        co_return;
    }

    const Ausgabeweg weg = co_await m_ausgabe.ausgeben(ergebnis, m_ziel);
    if (!selbst)
        co_return;
    if (weg == Ausgabeweg::zwischenablage && !fehlerZeigt)
        setStatus(QStringLiteral("Fertig: ") + displayName(mode) + QStringLiteral(" – Text in der Zwischenablage"));
    teardownLiveSession();
    setProcessing(false);
}
