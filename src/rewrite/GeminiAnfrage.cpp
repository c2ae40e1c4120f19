/*
 * Posts a JSON body to a Gemini model and reduces the answer to the list of parts of its first
 * candidate. Transport errors pass through unchanged; status and structure are judged in teile(),
 * which can also be used on its own for an answer already at hand. What the parts contain is left
 * to the caller.
 */
#include "GeminiAnfrage.h"

#include <QJsonDocument>

namespace {

// A value that must be absent, null or of the wanted type.
bool optional(const QJsonValue& wert, QJsonValue::Type typ)
{
    // Absent and null may pass because toArray() and toObject() turn both into empty values later.
    return wert.isUndefined() || wert.isNull() || wert.type() == typ;
}

} // namespace

std::expected<QJsonArray, Fehler> GeminiAnfrage::teile(const HttpAntwort& antwort)
{
    if (antwort.status != 200)
        return std::unexpected(
            Fehler(GeminiRewriteError::badResponse(Http::fehlerText(antwort, QStringLiteral("HTTP-Fehler")))));

    const auto kaputt
        = [] { return std::unexpected(Fehler(QStringLiteral("Die Antwort von Gemini war nicht lesbar."))); };
    const QJsonDocument dokument = QJsonDocument::fromJson(antwort.body);
    // Covers invalid JSON too, for which fromJson() returns a null document.
    if (!dokument.isObject())
        return kaputt();
    const QJsonValue kandidaten = dokument.object().value(QStringLiteral("candidates"));
    if (!optional(kandidaten, QJsonValue::Array))
        return kaputt();
    QJsonArray ersteTeile;
    const QJsonArray liste = kandidaten.toArray();
    // Checks the structure of all candidates but keeps the parts of the first, so a malformed
    // second candidate makes the whole answer unreadable.
    for (qsizetype i = 0; i < liste.size(); ++i) {
        const QJsonValue kandidat = liste[i];
        const QJsonValue inhalt = kandidat.toObject().value(QStringLiteral("content"));
        const QJsonValue teile = inhalt.toObject().value(QStringLiteral("parts"));
        if (!kandidat.isObject() || !optional(inhalt, QJsonValue::Object) || !optional(teile, QJsonValue::Array))
            return kaputt();
        if (i == 0)
            ersteTeile = teile.toArray();
    }
    // Callers can thus rely on each part being an object.
    for (const QJsonValue& teil : ersteTeile)
        if (!teil.isObject())
            return kaputt();
    return ersteTeile;
}

QCoro::Task<std::expected<QJsonArray, Fehler>> GeminiAnfrage::senden(
    HttpDienst dienst, QString apiKey, QString model, QJsonObject body)
{
    const HttpHeader header {{"x-goog-api-key", apiKey.toUtf8()}, {"Content-Type", "application/json; charset=utf-8"}};
    // The model name becomes part of the path as it is, without escaping.
    const QString pfad = QStringLiteral("/v1beta/models/") + model + QStringLiteral(":generateContent");
    const QByteArray daten = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const auto antwort = co_await Http::post(dienst, pfad, header, daten);
    if (!antwort)
        co_return std::unexpected(antwort.error());
    co_return teile(*antwort);
}
