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

// What a meeting needs from the desktop.
class BesprechungsOberflaeche {
public:
    virtual ~BesprechungsOberflaeche() = default;

    // Asks in front of every window whether all participants agree to the recording; true
    // only when they do.
    virtual QCoro::Task<bool> einverstanden() = 0;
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

// Records a meeting with everyone's consent, recognises it on this computer, saves it as a
// Markdown file, has a language model add a summary with decisions and to-dos, and opens
// the file. Lives for the whole process; everything happens on the main thread.
class Besprechung final : public QObject {
    Q_OBJECT
public:
    using Umschreiben = std::function<QCoro::Task<UmschreibErgebnis>(QString text, Mode mode, QString prompt)>;

    static const QString zusammenfassungsPrompt;

    // `recorder` is the meeting's own, apart from the dictation's.
    Besprechung(Recorder& recorder, EngineFabrik& fabrik, AppSettings& settings, Umschreiben umschreiben,
        BesprechungsOberflaeche& oberflaeche, BesprechungsAblage ablage = {}, QObject* parent = nullptr);
    // A meeting still recording is stopped and its recording kept beside the meeting files.
    ~Besprechung() override;

    BesprechungsPhase phase() const { return m_phase; }
    std::optional<QString> ungespeichert() const { return m_ungespeichert; }
    bool nachholenLaeuft() const { return m_nachholenLaeuft; }

    QCoro::Task<> startenMitRueckfrage();
    // Stops the recording; recognition, saving and the summary go on in the background.
    void beenden();
    QCoro::Task<> zusammenfassungNachholen();
    void oeffnen();

Q_SIGNALS:
    void phaseChanged();
    void ungespeichertChanged();
    void nachholenLaeuftChanged();

private:
    void starten();
    void abraeumen();
    // What was recognised, or why nothing.
    struct Erkannt {
        QString text;
        std::optional<QString> fehler;
    };
    // The live session's text, or the recording's; nothing when the meeting ends meanwhile.
    QCoro::Task<std::optional<Erkannt>> erkennen(std::optional<QString> aufnahme);
    // The transcript saved as the meeting's file (the recording kept where it cannot be);
    // the file, or nothing with the phase saying why.
    std::optional<QString> ablegen(const QString& transkript, const std::optional<QString>& erkennungsFehler,
        const std::optional<QString>& aufnahme, const QDateTime& beginn, const QDateTime& ende);
    QCoro::Task<> verarbeiten(std::optional<QString> aufnahme, QDateTime beginn, QDateTime ende);
    // The summary asked for again goes into the meeting's file as it is now (`text`: as it was
    // when asked), or beside it; `frei`: the phase may say how it went.
    void zusammenfassungEintragen(const QString& datei, const QString& text, const QString& zusammenfassung, bool frei);
    void setPhase(const BesprechungsPhase& phase);
    void setUngespeichert(const std::optional<QString>& text);
    void setNachholenLaeuft(bool laeuft);
    void fortschritt(int prozent);

    Recorder& m_recorder;
    EngineFabrik& m_fabrik;
    AppSettings& m_settings;
    Umschreiben m_umschreiben;
    BesprechungsOberflaeche& m_oberflaeche;
    BesprechungsAblage m_ablage;

    BesprechungsPhase m_phase;
    std::shared_ptr<LiveSitzung> m_live;
    std::optional<QString> m_ungespeichert;
    bool m_nachholenLaeuft = false;
    bool m_fragt = false; // the consent question is open
    // The recording of the meeting being recognised, kept should the program end meanwhile.
    std::optional<QString> m_offeneAufnahme;
    QDateTime m_offenSeit;
    // The recognition of the recording, while it runs: given up when the program quits.
    FileTranscriber* m_transcriber = nullptr;
    bool m_endet = false;
};
