#pragma once

#include "BesprechungsDateien.h"
#include "core/DictationEngine.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class EngineFabrik;
class Schluesselbund;
class LiveSitzung;
class FileTranscriber;
class Recorder;

// Where a meeting stands, with what the user is shown of it.
struct BesprechungsPhase {
    enum class Art { bereit, laeuft, verarbeitet, fertig, fehler };

    Art art = Art::bereit;
    QDateTime seit; // laeuft
    QString text; // verarbeitet: on what it works; fehler: the message
    QString datei; // fertig: the meeting file

    static BesprechungsPhase bereit() { return {}; }
    static BesprechungsPhase laeuft(const QDateTime& seit) { return {Art::laeuft, seit, {}, {}}; }
    static BesprechungsPhase verarbeitet(const QString& text) { return {Art::verarbeitet, {}, text, {}}; }
    static BesprechungsPhase fertig(const QString& datei) { return {Art::fertig, {}, {}, datei}; }
    static BesprechungsPhase fehler(const QString& text) { return {Art::fehler, {}, text, {}}; }

    bool operator==(const BesprechungsPhase&) const = default;
};

// Where a meeting's text will come from, as the consent question tells it.
struct Erkennungsweg {
    enum class Art {
        geraet, // recognised on this computer
        nurAufnahme, // no model for the language here, and no service allowed or reachable
        dienst, // sent to the transcription service
    };
    Art art = Art::geraet;
    QString dienst; // dienst: as the user knows it ("OpenAI")
    bool ohneSchluessel = false; // nurAufnahme: the service is allowed, but there is no key

    bool operator==(const Erkennungsweg&) const = default;
};

// What a meeting needs from the desktop.
class BesprechungsOberflaeche {
public:
    virtual ~BesprechungsOberflaeche() = default;

    // Asks in front of every window whether all participants agree to the recording, saying
    // where its text will come from; true only when they do.
    virtual QCoro::Task<bool> einverstanden(Erkennungsweg weg) = 0;
    // Opens the file in its default application.
    virtual void oeffnen(const QString& datei) = 0;
    // Shows the file in the file manager.
    virtual void imOrdnerZeigen(const QString& datei) = 0;
};

// Where meeting files and recordings that must be kept go.
struct BesprechungsAblage {
    QString ordner = BesprechungsDateien::ordner();
    QStringList aufnahmeOrdner = BesprechungsDateien::aufnahmeOrdner();
};

// Records a meeting with everyone's consent, recognises it on this computer (or, where the
// user allows it and this computer has no model for the language, through the
// transcription service), saves it as a Markdown file, has a language model add a summary
// with decisions and to-dos, and opens the file. Lives for the whole process; everything
// happens on the main thread.
class Besprechung final : public QObject {
    Q_OBJECT
public:
    using Umschreiben = std::function<QCoro::Task<UmschreibErgebnis>(QString text, Mode mode, QString prompt)>;

    static const QString zusammenfassungsPrompt;

    // `recorder` is the meeting's own, apart from the dictation's.
    Besprechung(Recorder& recorder, EngineFabrik& fabrik, AppSettings& settings, const Schluesselbund& schluesselbund,
        Umschreiben umschreiben, BesprechungsOberflaeche& oberflaeche, BesprechungsAblage ablage = {},
        QObject* parent = nullptr);
    // A meeting still recording is stopped and its recording kept beside the meeting files.
    ~Besprechung() override;

    BesprechungsPhase phase() const { return m_phase; }
    std::optional<QString> ungespeichert() const { return m_ungespeichert; }
    bool nachholenLaeuft() const { return m_nachholenLaeuft; }
    // The service's recognition failed: the kept recording can be sent again.
    bool wiederholbar() const { return m_wiederholung.has_value(); }

    QCoro::Task<> startenMitRueckfrage();
    // Stops the recording; recognition, saving and the summary go on in the background.
    void beenden();
    QCoro::Task<> zusammenfassungNachholen();
    // Sends the kept recording to the service again; the parts it already recognised are
    // not sent again.
    QCoro::Task<> erkennungWiederholen();
    void oeffnen();

    // What was recognised, or why nothing.
    struct Erkannt {
        QString text;
        std::optional<QString> fehler;
        // The service failed: worth asking again, with its recogniser (which knows which
        // parts it has) where there is one.
        bool wiederholbar = false;
        std::unique_ptr<FileTranscriber> wiederholen;
    };

Q_SIGNALS:
    void phaseChanged();
    void ungespeichertChanged();
    void nachholenLaeuftChanged();
    void wiederholbarChanged();

private:
    void starten();
    void abraeumen();
    // Where the text of a meeting started now would come from.
    QCoro::Task<Erkennungsweg> erkennungsweg() const;
    // The live session's text, or the recording's; nothing when the meeting ends meanwhile.
    QCoro::Task<std::optional<Erkannt>> erkennen(std::optional<QString> aufnahme);
    // The recording's text by `transcriber` (or the service's, made now when there is none).
    QCoro::Task<std::optional<Erkannt>> ausDerDatei(QString aufnahme, std::unique_ptr<FileTranscriber> transcriber);
    // The transcript saved as the meeting's file (the recording kept where it cannot be);
    // the file, or nothing with the phase saying why and `gesichert` where the recording is.
    std::optional<QString> ablegen(const QString& transkript, const std::optional<QString>& erkennungsFehler,
        const std::optional<QString>& aufnahme, const QDateTime& beginn, const QDateTime& ende,
        std::optional<QString>& gesichert);
    // The recording moved out of the cache, unless it is kept already.
    QString sichern(const QString& aufnahme, const QDateTime& beginn) const;
    QCoro::Task<> verarbeiten(std::optional<QString> aufnahme, QDateTime beginn, QDateTime ende);
    // Saves what was recognised and adds the summary.
    QCoro::Task<> abschliessen(Erkannt erkannt, std::optional<QString> aufnahme, QDateTime beginn, QDateTime ende);
    // The summary asked for again goes into the meeting's file as it is now (`text`: as it was
    // when asked), or beside it; `frei`: the phase may say how it went.
    void zusammenfassungEintragen(const QString& datei, const QString& text, const QString& zusammenfassung, bool frei);
    void setPhase(const BesprechungsPhase& phase);
    void setUngespeichert(const std::optional<QString>& text);
    void setNachholenLaeuft(bool laeuft);
    void setWiederholung(std::optional<QString> aufnahme, QDateTime beginn, QDateTime ende,
        std::unique_ptr<FileTranscriber> transcriber);
    void fortschritt(int prozent);

    Recorder& m_recorder;
    EngineFabrik& m_fabrik;
    AppSettings& m_settings;
    const Schluesselbund& m_schluesselbund;
    Umschreiben m_umschreiben;
    BesprechungsOberflaeche& m_oberflaeche;
    BesprechungsAblage m_ablage;

    BesprechungsPhase m_phase;
    std::shared_ptr<LiveSitzung> m_live;
    std::optional<QString> m_ungespeichert;
    bool m_nachholenLaeuft = false;
    bool m_fragt = false; // the consent question is open
    // The meeting's recording goes to this service for its text; nothing: this computer.
    std::optional<QString> m_dienst;
    struct Wiederholung {
        QString aufnahme;
        QDateTime beginn;
        QDateTime ende;
        std::unique_ptr<FileTranscriber> transcriber;
    };
    std::optional<Wiederholung> m_wiederholung;
    // The recording of the meeting being recognised, kept should the program end meanwhile.
    std::optional<QString> m_offeneAufnahme;
    QDateTime m_offenSeit;
    // The recognition of the recording, while it runs: given up when the program quits.
    FileTranscriber* m_transcriber = nullptr;
    bool m_endet = false;
};
