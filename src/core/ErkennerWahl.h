#pragma once

#include "Transcriber.h"

#include <QCoroTask>
#include <QString>
#include <memory>

class AppSettings;
class EngineFabrik;
class Schluesselbund;

// Which recogniser turns a dictation's recording into text, for the engine the user chose:
// made by the factory, or the reason there is none.
class ErkennerWahl {
public:
    struct Ergebnis {
        std::unique_ptr<FileTranscriber> erkenner; // nothing: `status` says why
        QString status; // while it recognises, or why there is none
        bool einrichten = false; // without one: the user has something to set up first
    };

    ErkennerWahl(EngineFabrik& fabrik, const AppSettings& settings, const Schluesselbund& schluesselbund);

    // `live`: the recording's live session, when live recognition existed at its start.
    // `hinweis`: the words the recogniser should expect. The factory, the settings and the
    // keyring must outlive the task; this object need not.
    QCoro::Task<Ergebnis> waehlen(QString engine, std::shared_ptr<LiveSitzung> live, QString hinweis) const;

    static inline const QString schluesselbundGesperrt
        = QStringLiteral("Der Schlüsselbund ist gesperrt – bitte entsperren und noch einmal diktieren.");

private:
    static QCoro::Task<Ergebnis> openai(
        EngineFabrik& fabrik, const AppSettings& settings, const Schluesselbund& schluesselbund, QString hinweis);
    Ergebnis live(std::shared_ptr<LiveSitzung> sitzung) const;

    EngineFabrik& m_fabrik;
    const AppSettings& m_settings;
    const Schluesselbund& m_schluesselbund;
};
