/*
 * Runs Velodikt's commands for scripts and desktop shortcuts without a window. ausfuehren answers
 * ptt synchronously by sending one message to the running instance, while rewrite and transcribe
 * run as coroutines inside the event loop and leave their exit status behind. Those two share a
 * Dienste object: befehl first lays the options over the stored settings, then umschreiben or
 * erkennen calls bauen to create the objects that work with them. For transcribe, a file takes the
 * place of the microphone, so the usual dictation engine does the recording and processing.
 * Results go to standard output, while messages and engine status go to standard error.
 */
#include "Kommandozeile.h"

#include "EinstellungsUeberlagerung.h"
#include "EinzelInstanz.h"
#include "LinuxEngineFabrik.h"
#include "OhneAusgabe.h"
#include "audio/AudioRecorder.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/LiveAnzeige.h"
#include "core/Schluesselbund.h"
#include "modes/EigeneModi.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/AudioSystem.h"
#include "platform/EinstellungsSpeicher.h"
#include "platform/Plattform.h"
#include "platform/SecretItems.h"
#include "platform/Spracherkennung.h"
#include "recognition/GeraeteErkennung.h"
#include "rewrite/UmschreibKette.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

// Scripts branch on these values, which hilfe() also promises, so the numbers must stay as they
// are. rohtext still means that text was printed; aufruf means that the command line itself was
// wrong.
enum Status { erfolg = 0, fehler = 2, rohtext = 3, nichtsVerstanden = 4, aufruf = 64 };
// velodikt ptt: whether a running Velodikt took the command.
enum PttStatus { erledigt = 0, laeuftNicht = 1 };

// A recording from a file: the engine records it as if the microphone heard it, so every
// recognition engine, the live one too, runs exactly as in a dictation.
class DateiMikrofon final : public Recorder {
public:
    explicit DateiMikrofon(AudioSystem& audio)
        : m_audio(audio)
    { }
    void setDatei(QString quelle, QString kopie)
    {
        // Must be called before start(): start() reads m_quelle and writes m_kopie, and stop()
        // hands out the path of the copy, never that of the user's file.
        m_quelle = std::move(quelle);
        m_kopie = std::move(kopie);
    }

    // The copy holds the sound as read, not the file's bytes: a header that claims one
    // second in front of gigabytes of anything copies one second.
    std::expected<void, Fehler> start() override
    {
        QFile::remove(m_kopie);
        // Every failure after this point also removes a half-written copy, so no partial recording
        // stays behind at m_kopie.
        const auto nichtLesbar = [this] {
            QFile::remove(m_kopie);
            return std::unexpected(Fehler(QStringLiteral("Datei „%1“ nicht lesbar").arg(m_quelle)));
        };
        auto leser = m_audio.dateiZumLesen(m_quelle);
        if (!leser)
            return nichtLesbar();
        auto kopie = m_audio.dateiZumSchreiben(m_kopie, (*leser)->format());
        if (!kopie)
            return nichtLesbar();
        // A buffer with no frames ends the file. The assignment sits in the loop condition, so
        // that last empty buffer is never written.
        for (AudioBuffer stueck; (stueck = (*leser)->naechstes()).frames > 0;)
            if (!(*kopie)->write(stueck))
                return nichtLesbar();
        return {};
    }
    // The copy is already complete when start() returns, so there is nothing left to finish here.
    // The path is returned whether or not abspielen() has run.
    std::optional<QString> stop() override { return m_kopie; }
    void setPufferEmpfaenger(PufferEmpfaenger handler) override { m_handler = std::move(handler); }
    PufferEmpfaenger pufferEmpfaenger() const override { return m_handler; }

    // Hands the file's audio to the engine in buffers of the microphone's size.
    std::expected<void, Fehler> abspielen() const
    {
        auto leser = m_audio.dateiZumLesen(m_quelle);
        if (!leser)
            return std::unexpected(leser.error());
        // Large reads are cut into pieces of at most pufferFrames: a read of two and a half times
        // that size gives two full pieces and one half piece. The samples are interleaved, so
        // frame i begins at i * channels; in stereo, frame 100 is sample 200. m_handler is tested
        // before each piece because the engine may clear it through setPufferEmpfaenger while a
        // piece is being handled. Without a handler nothing is read, and the call succeeds.
        for (AudioBuffer stueck; m_handler && (stueck = (*leser)->naechstes()).frames > 0;)
            for (qsizetype i = 0; i < stueck.frames && m_handler; i += AudioRecorder::pufferFrames)
                m_handler(AudioBuffer {stueck.format, stueck.samples + i * stueck.format.channels,
                    std::min(AudioRecorder::pufferFrames, stueck.frames - i)});
        return {};
    }

private:
    AudioSystem& m_audio;
    QString m_quelle;
    QString m_kopie;
    PufferEmpfaenger m_handler;
};

// The engine's constructor requires a live display; this one discards text and levels, since a
// command has no window to show them in.
class OhneAnzeige final : public LiveAnzeige {
public:
    void setLiveText(bool) override { }
    void messen(const AudioBuffer&) override { }
};

QTextStream& aus()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Resolves --mode, or `standard` if the option is missing. An unknown name is reported here, so
// callers only have to turn an empty result into the status aufruf.
std::optional<Mode> modus(const QCommandLineParser& parser, const QString& standard)
{
    const QString text = parser.isSet(QStringLiteral("mode")) ? parser.value(QStringLiteral("mode")) : standard;
    const auto mode = modusAusId(text);
    if (!mode)
        err() << QStringLiteral("velodikt: unbekannter Modus „%1“ – möglich sind normal, plus, aufmass, emoji, "
                                "polnisch, eigen\n")
                     .arg(text)
              << Qt::flush;
    return mode;
}

QString hilfe()
{
    return QStringLiteral(
        "Aufruf:\n"
        "  velodikt rewrite --mode MODUS\n"
        "      Liest Text von der Standardeingabe, lässt ihn im Modus umschreiben und gibt das Ergebnis aus.\n"
        "      Rückgabewert 0: von einem Sprachmodell geschrieben; 3: Rohtext (Grund auf der Fehlerausgabe).\n"
        "  velodikt transcribe DATEI [--mode MODUS] [--engine ID] [--language CODE]\n"
        "      Erkennt eine WAV-Aufnahme, schreibt sie im Modus um (außer normal) und gibt den Text aus.\n"
        "      Die Datei bleibt erhalten. Rückgabewert 0: Text; 2: Fehler; 4: nichts verstanden.\n"
        "  velodikt ptt start|stop|toggle|cancel [--mode MODUS]\n"
        "      Steuert das Diktat im laufenden Velodikt, für eigene Tastenkürzel des Desktops:\n"
        "      start beginnt eine Aufnahme, stop beendet und verarbeitet sie, toggle wechselt,\n"
        "      cancel verwirft sie. MODUS wie oben oder app (der Modus der Anwendung im Vordergrund),\n"
        "      ohne --mode normal. Rückgabewert 0: ausgeführt; 1: Velodikt läuft nicht.\n"
        "\n"
        "Modi: normal, plus, aufmass, emoji, polnisch, eigen. Engine und Sprache kommen ohne Angabe aus den\n"
        "Einstellungen; Schlüssel aus dem Schlüsselbund wie in der Anwendung.\n");
}

// Everything a command needs, in an order that matters: members are initialised from top to
// bottom, and ueberlagert, schluesselbund, eigeneModi and recorder take references to members
// above them. settings, fabrik, kette and engine stay null until bauen() runs.
struct Dienste {
    std::unique_ptr<EinstellungsSpeicher> speicher = Plattform::einstellungen();
    EinstellungsUeberlagerung ueberlagert {*speicher};
    std::unique_ptr<SecretItems> geheimnisse = Plattform::geheimnisse();
    Schluesselbund schluesselbund {*geheimnisse};
    EigeneModiSpeicher eigeneModi {schluesselbund};
    std::unique_ptr<AppSettings> settings;
    QNetworkAccessManager netz;
    std::unique_ptr<LinuxEngineFabrik> fabrik;
    std::unique_ptr<UmschreibKette> kette;
    std::unique_ptr<Spracherkennung> erkennung = std::make_unique<GeraeteErkennung>(Plattform::sprachmodelle());
    std::unique_ptr<AudioSystem> audio = Plattform::audio();
    DateiMikrofon recorder {*audio};
    OhneAusgabe ausgabe;
    OhneAnzeige anzeige;
    std::unique_ptr<DictationEngine> engine;

    // Call this after the overrides are in ueberlagert and before kette or engine is dereferenced.
    // Each object receives references to the ones created before it, so the four statements can't
    // be reordered.
    void bauen()
    {
        settings = std::make_unique<AppSettings>(ueberlagert, schluesselbund);
        fabrik = std::make_unique<LinuxEngineFabrik>(netz, *erkennung, *audio, *settings);
        kette = std::make_unique<UmschreibKette>(*fabrik, *settings, schluesselbund);
        engine
            = std::make_unique<DictationEngine>(recorder, *fabrik, *kette, ausgabe, anzeige, *settings, schluesselbund);
    }
    // Users go before what they use: engine refers to kette and settings, and kette refers to
    // settings. Without the explicit resets, kette would only be destroyed after erkennung and
    // audio, which its factory refers to.
    ~Dienste()
    {
        engine.reset();
        kette.reset();
        settings.reset();
    }
};

// Rewrites standard input with kette alone; neither the recorder nor the engine takes part. The
// input is read to its end before any service is built, so empty input costs no setup.
QCoro::Task<int> umschreiben(Dienste& dienste, Mode mode)
{
    QFile eingabe;
    if (!eingabe.open(stdin, QIODevice::ReadOnly)) {
        err() << "velodikt: die Standardeingabe ist nicht lesbar\n" << Qt::flush;
        co_return fehler;
    }
    // Trimming comes before the test for empty, so input of nothing but spaces and line breaks is
    // refused as well.
    const QString text = QString::fromUtf8(eingabe.readAll()).trimmed();
    if (text.isEmpty()) {
        err() << "velodikt: kein Text auf der Standardeingabe\n" << Qt::flush;
        co_return fehler;
    }
    dienste.bauen();
    if (mode == Mode::eigen)
        co_await dienste.eigeneModi.vorladen();
    // In a local: g++ 12 destroys a temporary of a conditional inside co_await twice.
    const QString prompt = mode == Mode::eigen ? EigeneModi::aktiverPrompt(dienste.eigeneModi) : rewritePrompt(mode);
    // For Mode::eigen the prompt comes from the custom modes, which is why vorladen() has to
    // finish before it is looked up.
    const UmschreibErgebnis ergebnis = co_await dienste.kette->umschreiben(text, mode, prompt);
    aus() << ergebnis.text << '\n' << Qt::flush;
    if (ergebnis.fehler)
        err() << *ergebnis.fehler << '\n' << Qt::flush;
    // The text has been printed in both cases; only the status tells a script whether a language
    // model wrote it (0) or it is the raw text (3). The reason went to standard error, so it can't
    // end up in piped output.
    co_return ergebnis.ok ? erfolg : rohtext;
}

// Drives the engine through one whole dictation: start, feed the file, stop, wait, print. datei is
// taken by value so that it lives in the coroutine's frame across every co_await.
QCoro::Task<int> erkennen(Dienste& dienste, QString datei, Mode mode)
{
    if (!QFileInfo(datei).isFile()) {
        err() << QStringLiteral("velodikt: Datei „%1“ nicht gefunden\n").arg(datei) << Qt::flush;
        co_return fehler;
    }
    // Anything but a sound file is refused before the engine starts.
    if (const auto leser = dienste.audio->dateiZumLesen(datei); !leser) {
        err() << "velodikt: " << leser.error().errorDescription() << '\n' << Qt::flush;
        co_return fehler;
    }
    // The engine deletes what it processed; the user's file stays.
    QTemporaryDir ordner;
    if (!ordner.isValid()) {
        err() << "velodikt: kein temporärer Ordner\n" << Qt::flush;
        co_return fehler;
    }
    // The copy keeps the file's name but lies in the temporary directory, which is removed with
    // its contents when this coroutine ends. So even a copy the engine leaves behind disappears.
    dienste.recorder.setDatei(datei, ordner.filePath(QFileInfo(datei).fileName()));

    if (mode == Mode::eigen)
        co_await dienste.eigeneModi.vorladen();
    dienste.bauen();
    DictationEngine& engine = *dienste.engine;
    // Connected before the recording starts, so that status texts set during startRecording are
    // printed too. They explain the early return below, which prints nothing itself.
    QObject::connect(&engine, &DictationEngine::statusChanged, &engine, [&engine] {
        err() << engine.status() << '\n' << Qt::flush;
    });
    if (mode == Mode::eigen)
        engine.startRecording(EigeneModi::aktiveWahl(dienste.eigeneModi)); // the custom mode the user chose last
    else
        engine.startRecording(mode);
    // startRecording's outcome is read from the engine's state: if it isn't recording now, there
    // is nothing to feed or stop.
    if (!engine.isRecording())
        co_return fehler;
    // Feeds the file in one synchronous run, without waiting in real time as a microphone would.
    // If reading fails midway, the recording is discarded, so a partial text is never printed as
    // the result.
    if (const auto gespielt = dienste.recorder.abspielen(); !gespielt) {
        engine.verwerfen();
        err() << "velodikt: " << gespielt.error().errorDescription() << '\n' << Qt::flush;
        co_return fehler;
    }
    engine.stopAndProcess();
    // The test guards the wait: if processing has already ended, or never began, no further
    // isProcessingChanged need come and the co_await would not return.
    if (engine.isProcessing())
        co_await qCoro(&engine, &DictationEngine::isProcessingChanged);

    // An entry in the history counts as success, and its rewritten text is the output. With no
    // entry, the status text decides between 4 and 2.
    if (!engine.history().isEmpty()) {
        aus() << engine.history().first().rewritten << '\n' << Qt::flush;
        co_return erfolg;
    }
    // This compares the engine's displayed text word for word. If that wording changes in the
    // engine, a silent recording returns 2 instead of 4.
    co_return engine.status() == QStringLiteral("Nichts verstanden") ? nichtsVerstanden : fehler;
}

// Hands the command to the running Velodikt and returns at once.
int ptt(const QStringList& argumente)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("mode"), QStringLiteral("Modus"), QStringLiteral("MODUS")});
    if (!parser.parse(argumente)) {
        err() << "velodikt: " << parser.errorText() << '\n' << Qt::flush;
        return aufruf;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        aus() << hilfe() << Qt::flush;
        return erfolg;
    }
    const QStringList positionen = parser.positionalArguments();
    const QStringList befehle {
        QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("toggle"), QStringLiteral("cancel")};
    // The first positional argument is the word ptt itself, so `velodikt ptt stop` has two
    // positions and the command is at index 1.
    if (positionen.size() != 2 || !befehle.contains(positionen[1])) {
        err() << "velodikt: ptt braucht start, stop, toggle oder cancel – siehe velodikt ptt --help\n" << Qt::flush;
        return aufruf;
    }
    // app skips the check because it isn't one of the modes modus() resolves; the name is passed
    // on as it is. Without --mode the value is empty: modus() then checks the default, and the
    // lines below put normal into the message.
    QString modusName = parser.value(QStringLiteral("mode"));
    if (modusName != QStringLiteral("app") && !modus(parser, QStringLiteral("normal")))
        return aufruf;
    if (modusName.isEmpty())
        modusName = QStringLiteral("normal");
    // `velodikt ptt start --mode plus` sends "ptt start plus". No answer, or one that doesn't
    // begin with "ok", gives status 1. The caller learns that the command was accepted, not how
    // the dictation ends.
    const auto antwort = EinzelInstanz::senden(
        EinzelInstanz::standardPfad(), "ptt " + positionen[1].toUtf8() + ' ' + modusName.toUtf8());
    if (!antwort || !antwort->startsWith("ok")) {
        err() << "velodikt: Velodikt läuft nicht.\n" << Qt::flush;
        return laeuftNicht;
    }
    return erledigt;
}

// Parses the arguments for rewrite and transcribe and returns the exit status. Help and syntax
// errors return before Dienste is created, so they touch neither settings nor key storage.
QCoro::Task<int> befehl(QStringList argumente)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(hilfe());
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("befehl"), QStringLiteral("rewrite oder transcribe"));
    parser.addOption({QStringLiteral("mode"), QStringLiteral("Modus"), QStringLiteral("MODUS")});
    parser.addOption(
        {QStringLiteral("engine"), QStringLiteral("Erkennung (apple, openai, live)"), QStringLiteral("ID")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("Sprache (de, en)"), QStringLiteral("CODE")});
    // parse() rather than process(), which would print its own message and end the program: this
    // way an error returns aufruf and the text of --help comes from hilfe().
    if (!parser.parse(argumente)) {
        err() << "velodikt: " << parser.errorText() << '\n' << Qt::flush;
        co_return aufruf;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        aus() << hilfe() << Qt::flush;
        co_return erfolg;
    }
    const QStringList positionen = parser.positionalArguments();
    // value(0) gives an empty string when there are no positional arguments; it matches no command
    // and ends at the error below.
    const QString name = positionen.value(0);

    Dienste dienste;
    // The text goes to standard output, never into another window.
    dienste.ueberlagert.setzen(SettingsKey::autoPaste, false);
    // Both options go into the overlay, not into speicher, and before the commands call bauen(),
    // so AppSettings is created with them in place.
    if (parser.isSet(QStringLiteral("engine")))
        dienste.ueberlagert.setzen(SettingsKey::sttEngine, parser.value(QStringLiteral("engine")));
    if (parser.isSet(QStringLiteral("language")))
        dienste.ueberlagert.setzen(SettingsKey::language, parser.value(QStringLiteral("language")));

    if (name == QStringLiteral("rewrite") && positionen.size() == 1) {
        if (!parser.isSet(QStringLiteral("mode"))) {
            err() << "velodikt: rewrite braucht --mode\n" << Qt::flush;
            co_return aufruf;
        }
        // The empty default is never used, since a missing --mode has just been refused: rewrite
        // needs an explicit mode, while transcribe falls back to normal.
        const auto mode = modus(parser, {});
        co_return mode ? co_await umschreiben(dienste, *mode) : aufruf;
    }
    if (name == QStringLiteral("transcribe") && positionen.size() == 2) {
        const auto mode = modus(parser, QStringLiteral("normal"));
        co_return mode ? co_await erkennen(dienste, positionen[1], *mode) : aufruf;
    }
    err() << "velodikt: falscher Aufruf – siehe velodikt --help\n" << Qt::flush;
    co_return aufruf;
}

} // namespace

// Looks at the raw arguments, so it works before any application object exists. Only the first
// argument counts: `velodikt --mode plus rewrite` is not taken as a command.
bool Kommandozeile::zustaendig(int argc, char** argv)
{
    return argc > 1
        && (qstrcmp(argv[1], "rewrite") == 0 || qstrcmp(argv[1], "transcribe") == 0 || qstrcmp(argv[1], "ptt") == 0);
}

int Kommandozeile::ausfuehren(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velodikt"));
    // Progress lines would mix with the output; problems still show.
    QLoggingCategory::setFilterRules(QStringLiteral("velodikt.*.info=false"));

    // Starts as a failure: if the event loop ends before the coroutine has stored its result, the
    // caller sees 2 and not success.
    int status = fehler;
    const QStringList argumente = QCoreApplication::arguments();
    // ptt waits on no coroutine, so it returns without ever starting the event loop.
    if (argumente.value(1) == QStringLiteral("ptt"))
        return ptt(argumente);
    // Delays the start until exec() is running. A command that finishes at once, such as a syntax
    // error, would otherwise call exit() before the loop exists; that call would have no effect
    // and exec() would never return.
    QTimer::singleShot(0, &app, [&] {
        // The inner lambda captures nothing on purpose: captures live in the lambda object, which
        // is gone after the first suspension, whereas parameters are kept in the coroutine's
        // frame. The reference to status stays valid because ausfuehren remains in exec() until
        // exit() is called.
        [](QStringList args, int& ergebnis) -> QCoro::Task<> {
            ergebnis = co_await befehl(args);
            // The loop's own exit code is ignored; the result travels through status. By now
            // befehl has ended and its Dienste is destroyed, while the application object still
            // exists.
            QCoreApplication::exit(0);
        }(argumente, status);
    });
    app.exec();
    return status;
}
