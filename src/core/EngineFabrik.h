#pragma once

#include "Rewriter.h"
#include "Transcriber.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// Makes the clients one dictation needs, each a fresh value for one request.
class EngineFabrik {
public:
    virtual ~EngineFabrik() = default;

    virtual std::unique_ptr<FileTranscriber> lokalTranscriber(const QString& language) = 0;
    virtual std::unique_ptr<FileTranscriber> openAITranscriber(
        const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
        = 0;
    // For a long recording (a meeting): sent in parts, and asked again, only the parts that
    // failed are sent once more.
    virtual std::unique_ptr<FileTranscriber> openAIInTeilen(
        const QString& apiKey, const QString& model, const QString& language, const QString& prompt)
        = 0;

    // Whether live recognition exists on this system at all.
    virtual bool liveVerfuegbar() const = 0;
    // Whether a speech model for the language is on this computer.
    virtual bool modellVorhanden(const QString& language) const = 0;
    // Where the user puts a speech model for the language, as shown to them.
    virtual QString modellOrdner(const QString& language) const = 0;
    // Starts loading the speech model for the language in the background, so that it is
    // ready when the recording ends; returns at once. Nothing happens without a model.
    virtual void modellVorbereiten(const QString& language) = 0;
    // Opens the (encrypted) connection to that service now, so that a request soon after
    // finds it ready; sends nothing. Returns at once.
    virtual void vorwaermen(const QUrl& adresse) = 0;
    // `onUpdate` receives the running text, on any thread.
    virtual std::shared_ptr<LiveSitzung> liveSitzung(
        const QString& language, const QString& vocabulary, std::function<void(QString)> onUpdate)
        = 0;

    virtual std::unique_ptr<Rewriter> gemini(const QString& apiKey, const QString& model) = 0;
    virtual std::unique_ptr<Rewriter> claude(const std::optional<QString>& apiKey, const QString& model) = 0;
    virtual std::unique_ptr<Rewriter> openai(const QString& apiKey, const QString& model) = 0;
};
