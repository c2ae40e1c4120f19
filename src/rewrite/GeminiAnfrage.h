#pragma once

#include "core/Http.h"

#include <QJsonArray>
#include <QJsonObject>

// Why Gemini could not answer.
struct GeminiRewriteError {
    QString nachricht;

    static GeminiRewriteError badResponse(QString nachricht) { return {std::move(nachricht)}; }
    QString errorDescription() const { return QStringLiteral("Gemini-Fehler: ") + nachricht; }
    operator Fehler() const { return Fehler(errorDescription()); }
};

// The generateContent request that text rewriting and speech synthesis share: endpoint,
// headers, time-out and status handling. The key travels only in its header.
namespace GeminiAnfrage {

// The parts of the first candidate's content (empty when any level is missing).
QCoro::Task<std::expected<QJsonArray, Fehler>> senden(
    HttpDienst dienst, QString apiKey, QString model, QJsonObject body);

// The same, for an answer already received.
std::expected<QJsonArray, Fehler> teile(const HttpAntwort& antwort);

} // namespace GeminiAnfrage
