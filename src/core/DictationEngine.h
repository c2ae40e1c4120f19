#pragma once

#include "Ausgabe.h"
#include "EinfuegeZiel.h"
#include "Erkennung.h"
#include "Mode.h"
#include "ModusWahl.h"
#include "Rewriter.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class AppSettings;
class EngineFabrik;
class LiveAnzeige;
class LiveSitzung;
class Recorder;
class Schluesselbund;

// One finished dictation, kept in memory only.
struct DictationEntry {
    QUuid id;
    QDateTime date;
    Mode mode = Mode::normal;
    QString raw; // recognised, trimmed
    QString rewritten; // what was output

    bool operator==(const DictationEntry&) const = default;
};

// Runs one dictation from key-down to inserted text: records, recognises, has the text
// rewritten when the mode asks for it, outputs it and keeps a short history. Everything
// happens on the main thread; waits suspend without blocking it.
class DictationEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString lastResult READ lastResult NOTIFY lastResultChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QList<DictationEntry> history READ history NOTIFY historyChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)

public:
    static constexpr qsizetype maxHistory = 50;

    DictationEngine(Recorder& recorder, EngineFabrik& fabrik, Umschreibung& umschreibung, Ausgabe& ausgabe,
        LiveAnzeige& anzeige, AppSettings& settings, const Schluesselbund& schluesselbund, QObject* parent = nullptr);
    ~DictationEngine() override;

    // Added to the recognition hint for building surveys.
    static QString aufmassWortliste();

    QString status() const { return m_status; }
    QString lastResult() const { return m_lastResult; }
    bool isRecording() const { return m_isRecording; }
    bool isProcessing() const { return m_isProcessing; }
    QList<DictationEntry> history() const { return m_history; }
    QString liveText() const { return m_liveText; }
    Mode activeMode() const { return m_activeMode; }

    void startRecording(Mode mode);
    void startRecording(const ModusWahl& wahl);
    void stopAndProcess();
    void verwerfen();

    // Processes an existing recording with the engine named by the setting, as after a
    // dictation; the file is deleted afterwards like a recording. Finishes with
    // isProcessing false.
    QCoro::Task<> process(QString pfad, Mode mode);
    // The recognised text rewritten as the mode asks, kept and put where it belongs.
    QCoro::Task<> ausgeben(QString erkannt, Mode mode);
    void verbindungenVorwaermen(Mode mode);

    // The selection rewrite shows its own progress through these.
    void setStatus(const QString& status);
    void setProcessing(bool processing);
    void setLastResult(const QString& text);

    // What keeps any dictation from working with the settings as they are (the chosen
    // engine has no speech model for the language and no OpenAI key is stored, or OpenAI
    // is chosen without a key or a server of one's own); nothing when it can work.
    std::optional<QString> einrichtungFehlt() const;

Q_SIGNALS:
    void statusChanged();
    void lastResultChanged();
    void isRecordingChanged();
    void isProcessingChanged();
    void historyChanged();
    void liveTextChanged();
    // A dictation failed because nothing to recognise with is set up (no speech model, no
    // key); `text` says what is missing.
    void einrichtungNoetig(const QString& text);

private:
    void setRecording(bool recording);
    void setLiveText(const QString& text);
    void prepareLiveSessionIfNeeded();
    void teardownLiveSession();
    QString erkennungsHinweis() const;
    void beenden(const QString& pfad);

    Recorder& m_recorder;
    EngineFabrik& m_fabrik;
    Umschreibung& m_umschreibung;
    Ausgabe& m_ausgabe;
    LiveAnzeige& m_anzeige;
    AppSettings& m_settings;
    const Schluesselbund& m_schluesselbund;

    QString m_status = QStringLiteral("Bereit");
    QString m_lastResult;
    bool m_isRecording = false;
    bool m_isProcessing = false;
    QList<DictationEntry> m_history;
    QString m_liveText;

    Mode m_activeMode = Mode::normal;
    QString m_activeEngine;
    bool m_liveVerfuegbar = false; // whether live recognition exists, as of the recording's start
    std::shared_ptr<LiveSitzung> m_liveSession;
    std::optional<EinfuegeZiel> m_ziel; // where the dictation goes, taken at key-down
    std::optional<QString> m_eigeneAnweisung; // of a custom mode, taken at key-down
};
