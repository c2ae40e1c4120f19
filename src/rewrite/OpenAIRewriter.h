#pragma once

#include "core/Http.h"
#include "core/Rewriter.h"

// Why the OpenAI chat model could not rewrite a text.
struct OpenAIRewriteError {
    enum class Art { badResponse, missingKey };
    Art art;
    QString nachricht;

    static OpenAIRewriteError badResponse(QString nachricht) { return {Art::badResponse, std::move(nachricht)}; }
    static OpenAIRewriteError missingKey() { return {Art::missingKey, {}}; }

    QString errorDescription() const;
    operator Fehler() const { return Fehler(errorDescription()); }
};

// Rewrites with an OpenAI chat model: the prompt as the system message, the text as the
// user message, unchanged.
class OpenAIRewriter final : public Rewriter {
public:
    OpenAIRewriter(QString apiKey, QString model, HttpDienst api);

    QCoro::Task<std::expected<QString, Fehler>> rewrite(QString text, QString systemPrompt) override;

    // The first choice's content, trimmed; `text` when there is no choice.
    static std::expected<QString, Fehler> auswerten(const QByteArray& body, const QString& text);

private:
    QString m_apiKey;
    QString m_model;
    HttpDienst m_api;
};
