/*
 * Sends the instructions as system message and the text as user message to the chat completions
 * endpoint, then returns the first choice. Transport errors pass through unchanged, other statuses
 * than 200 become an OpenAIRewriteError, and a body of the wrong shape gets one fixed message. The
 * original text travels along to the evaluation, which needs it when the list of choices is empty.
 */
#include "OpenAIRewriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString OpenAIRewriteError::errorDescription() const
{
    switch (art) {
    case Art::badResponse:
        return QStringLiteral("OpenAI-Fehler: ") + nachricht;
    case Art::missingKey:
        return QStringLiteral("Kein OpenAI API-Key hinterlegt.");
    }
    // Each Art returns above; a new one needs its own case.
    Q_UNREACHABLE();
}

OpenAIRewriter::OpenAIRewriter(QString apiKey, QString model, HttpDienst api)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_api(std::move(api))
{ }

// The first choice wins: contents " A " and "B" give "A". `text` is the text that was sent.
std::expected<QString, Fehler> OpenAIRewriter::auswerten(const QByteArray& body, const QString& text)
{
    const auto kaputt
        = [] { return std::unexpected(Fehler(QStringLiteral("Die Antwort von OpenAI war nicht lesbar."))); };
    const QJsonDocument dokument = QJsonDocument::fromJson(body);
    const QJsonValue auswahl = dokument.object().value(QStringLiteral("choices"));
    // Invalid JSON ends here as well: it gives a null document, from which `choices` reads as
    // undefined.
    if (!dokument.isObject() || !auswahl.isArray())
        return kaputt();
    QStringList inhalte;
    for (const QJsonValue& wahl : auswahl.toArray()) {
        const QJsonValue nachricht = wahl.toObject().value(QStringLiteral("message"));
        const QJsonValue inhalt = nachricht.toObject().value(QStringLiteral("content"));
        // All choices are checked, although one is used; a null content in any of them makes the
        // answer unreadable.
        if (!wahl.isObject() || !nachricht.isObject() || !inhalt.isString())
            return kaputt();
        inhalte << inhalt.toString();
    }
    // An empty list of choices gives back the sent text, trimmed. A first choice with blank
    // content gives an empty string, not an error.
    return (inhalte.isEmpty() ? text : inhalte.first()).trimmed();
}

QCoro::Task<std::expected<QString, Fehler>> OpenAIRewriter::rewrite(QString text, QString systemPrompt)
{
    const QJsonObject system {
        {QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), systemPrompt}};
    const QJsonObject nutzer {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}};
    const QJsonObject body {{QStringLiteral("model"), m_model}, {QStringLiteral("temperature"), 0.3},
        {QStringLiteral("messages"), QJsonArray {system, nutzer}}};
    const HttpHeader header {{"Authorization", "Bearer " + m_apiKey.toUtf8()}, {"Content-Type", "application/json"}};
    const QByteArray daten = QJsonDocument(body).toJson(QJsonDocument::Compact);

    const auto antwort = co_await Http::post(m_api, QStringLiteral("/v1/chat/completions"), header, daten);
    if (!antwort)
        co_return std::unexpected(antwort.error());
    // Checked before the body is evaluated, so an error answer is reported with its own message
    // instead of as unreadable.
    if (antwort->status != 200)
        co_return std::unexpected(
            Fehler(OpenAIRewriteError::badResponse(Http::fehlerText(*antwort, QStringLiteral("HTTP-Fehler")))));
    co_return auswerten(antwort->body, text);
}
