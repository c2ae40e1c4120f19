/*
 * Stands in for the engine factory with a single working route: lokalTranscriber hands the
 * language to the function given at construction and returns what it makes. The other makers
 * return null, and the two availability queries are fixed so that a model counts as present and
 * live recognition does not.
 */
#pragma once

#include "core/EngineFabrik.h"

#include <functional>

// Clients of a dictation of which only the file recogniser exists (a real one, or one that
// takes no time); no live recognition, no cloud service, every language "has a model".
class NurErkennung final : public EngineFabrik {
public:
    using Transcriber = std::function<std::unique_ptr<FileTranscriber>(const QString& language)>;

    // The function must not be empty: calling an empty std::function throws
    // std::bad_function_call, and that would surface only at the first lokalTranscriber call.
    explicit NurErkennung(Transcriber transcriber, QString modellOrdner = {})
        : m_transcriber(std::move(transcriber))
        , m_modellOrdner(std::move(modellOrdner))
    { }

    std::unique_ptr<FileTranscriber> lokalTranscriber(const QString& language) override
    {
        // Runs the function anew on each call, and ownership of the result passes to the caller.
        return m_transcriber(language);
    }
    std::unique_ptr<FileTranscriber> openAITranscriber(
        const QString&, const QString&, const QString&, const QString&) override
    {
        // Null rather than a failing client, so a test has to keep its settings on the on-device
        // route.
        return nullptr;
    }
    std::unique_ptr<FileTranscriber> openAIInTeilen(
        const QString&, const QString&, const QString&, const QString&) override
    {
        return nullptr;
    }
    bool liveVerfuegbar() const override { return false; }
    bool modellVorhanden(const QString&) const override { return true; }
    // One folder whatever the language; empty unless the test gave one.
    QString modellOrdner(const QString&) const override { return m_modellOrdner; }
    void modellVorbereiten(const QString&) override { }
    void vorwaermen(const QUrl&) override { }
    std::shared_ptr<LiveSitzung> liveSitzung(const QString&, const QString&, std::function<void(QString)>) override
    {
        return nullptr;
    }
    std::unique_ptr<Rewriter> gemini(const QString&, const QString&) override { return nullptr; }
    std::unique_ptr<Rewriter> claude(const std::optional<QString>&, const QString&) override { return nullptr; }
    std::unique_ptr<Rewriter> openai(const QString&, const QString&) override { return nullptr; }

private:
    Transcriber m_transcriber;
    QString m_modellOrdner;
};
