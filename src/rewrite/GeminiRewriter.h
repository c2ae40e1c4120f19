#pragma once

#include "GeminiAnfrage.h"
#include "core/Rewriter.h"

// Rewrites with a Google Gemini model; used first for the Polish translation.
class GeminiRewriter final : public Rewriter {
public:
    GeminiRewriter(QString apiKey, QString model, HttpDienst api);

    QCoro::Task<std::expected<QString, Fehler>> rewrite(QString text, QString systemPrompt) override;

    // The texts of the parts that are not thoughts, joined and trimmed.
    static std::expected<QString, Fehler> antwort(const QJsonArray& teile);

private:
    QString m_apiKey;
    QString m_model;
    HttpDienst m_api;
};
