/*
 * Puts the instructions and the text into a generateContent body, sends it through GeminiAnfrage
 * and joins the text parts of the reply. The instructions travel as systemInstruction, apart from
 * the user's text.
 */
#include "GeminiRewriter.h"

GeminiRewriter::GeminiRewriter(QString apiKey, QString model, HttpDienst api)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_api(std::move(api))
{ }

std::expected<QString, Fehler> GeminiRewriter::antwort(const QJsonArray& teile)
{
    QString text;
    for (const QJsonValue& wert : teile) {
        const QJsonObject teil = wert.toObject();
        const QJsonValue gedanke = teil.value(QStringLiteral("thought"));
        const QJsonValue inhalt = teil.value(QStringLiteral("text"));
        // Both fields may be missing or null; another type makes the whole answer unreadable, even
        // in a part that would be skipped.
        const bool typOk = (gedanke.isUndefined() || gedanke.isNull() || gedanke.isBool())
            && (inhalt.isUndefined() || inhalt.isNull() || inhalt.isString());
        if (!typOk)
            return std::unexpected(Fehler(QStringLiteral("Die Antwort von Gemini war nicht lesbar.")));
        // A missing flag reads as false, so an unmarked part belongs to the answer. Parts are
        // joined without a separator: "Hal" and "lo" give "Hallo".
        if (!gedanke.toBool())
            text += inhalt.toString();
    }
    // Only the joined text is trimmed, which keeps spaces at the seams between parts.
    text = text.trimmed();
    if (text.isEmpty())
        return std::unexpected(Fehler(GeminiRewriteError::badResponse(QStringLiteral("Leere Antwort"))));
    return text;
}

QCoro::Task<std::expected<QString, Fehler>> GeminiRewriter::rewrite(QString text, QString systemPrompt)
{
    const QJsonObject systemTeil {{QStringLiteral("text"), systemPrompt}};
    const QJsonObject textTeil {{QStringLiteral("text"), text}};
    const QJsonObject inhalt {
        {QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("parts"), QJsonArray {textTeil}}};
    const QJsonObject denken {{QStringLiteral("thinkingLevel"), QStringLiteral("low")}};
    // Low temperature and thinking level apply to all rewrites.
    const QJsonObject body {
        {QStringLiteral("systemInstruction"), QJsonObject {{QStringLiteral("parts"), QJsonArray {systemTeil}}}},
        {QStringLiteral("contents"), QJsonArray {inhalt}},
        {QStringLiteral("generationConfig"),
            QJsonObject {{QStringLiteral("temperature"), 0.2}, {QStringLiteral("thinkingConfig"), denken}}},
    };
    const auto teile = co_await GeminiAnfrage::senden(m_api, m_apiKey, m_model, body);
    // Errors from sending or from the answer's structure go to the caller unchanged.
    if (!teile)
        co_return std::unexpected(teile.error());
    co_return antwort(*teile);
}
