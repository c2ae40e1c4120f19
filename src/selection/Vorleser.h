#pragma once

#include "platform/Fehler.h"
#include "platform/Wav.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <expected>
#include <memory>
#include <optional>

class Abspieler;
class AppSettings;
class AuswahlLeser;
class HinweisAnzeige;
class QNetworkAccessManager;
class Schluesselbund;
class Signalton;
class Sprachsynthese;
class Wiedergabe;

// Reads the selected text of the application in front aloud (the clipboard's text when
// nothing is selected): the first short part at once, each further part synthesised while
// the one before plays. Speech comes from Gemini; without a Gemini key, or while Gemini
// cannot be reached, from the voice of this computer when the settings allow it.
// Everything happens on the main thread; waits suspend without blocking it.
class Vorleser : public QObject {
    Q_OBJECT
public:
    // More of a selection than this (user-perceived characters) is not read.
    static constexpr qsizetype maxZeichen = 20000;
    static inline const QString geheimeZwischenablage
        = QStringLiteral("Zwischenablage enthält ein Passwort – wird nicht vorgelesen");

    // `geraet` may be missing (no voice on this computer).
    Vorleser(AuswahlLeser& auswahl, Wiedergabe& wiedergabe, Signalton& signalton, HinweisAnzeige& hinweise,
        AppSettings& settings, const Schluesselbund& schluesselbund, QNetworkAccessManager& netz,
        Sprachsynthese* geraet, QObject* parent = nullptr);
    ~Vorleser() override;

    // Stops a reading under way, or starts one.
    void umschalten();
    void start();
    void stop();
    // Whether a reading is under way.
    bool liest() const { return m_task != nullptr; }

private:
    struct Lauf;
    QCoro::Task<> lauf(int nummer);
    // The text to read, or nothing (the user was told why).
    QCoro::Task<std::optional<QString>> text(std::shared_ptr<Lauf> z);
    QCoro::Task<> teileLesen(std::shared_ptr<Lauf> z, QStringList teile);
    static QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(std::shared_ptr<Lauf> z, QString teil);
    void aufraeumen(int nummer);

    AuswahlLeser& m_auswahl;
    Signalton& m_signalton;
    HinweisAnzeige& m_hinweise;
    AppSettings& m_settings;
    const Schluesselbund& m_schluesselbund;
    QNetworkAccessManager& m_netz;
    Sprachsynthese* m_geraet;
    std::unique_ptr<Abspieler> m_abspieler;

    std::shared_ptr<Lauf> m_task; // the reading under way
    int m_lauf = 0;
};
