#pragma once

#include "core/Http.h"
#include "core/Rewriter.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// Why Claude could not rewrite a text.
struct RewriteError {
    enum class Art { badResponse, missingKey };
    Art art;
    QString nachricht; // badResponse only

    static RewriteError badResponse(QString nachricht) { return {Art::badResponse, std::move(nachricht)}; }
    static RewriteError missingKey() { return {Art::missingKey, {}}; }

    QString errorDescription() const;
    operator Fehler() const { return Fehler(errorDescription()); }
};

struct ClaudeZeitlimits {
    std::chrono::milliseconds cli {60'000};
    std::chrono::milliseconds cliNachfrist {2'000};
    std::chrono::milliseconds api {240'000};
};

// Rewrites with Anthropic's Claude: first through the command-line client at
// ~/.local/bin/claude (needs no key), then through the messages endpoint with the API key.
// The user's text is fenced by a random delimiter and declared to be data, so sentences
// in it that read like instructions stay inert.
class ClaudeRewriter final : public Rewriter {
public:
    // A random tag name that occurs nowhere in the text it fences.
    struct Begrenzer {
        QString token; // "daten-" + 8 lowercase hex digits

        // `zufall` stands in for the cryptographic random source.
        static Begrenzer neu(const QString& fuer, const std::function<quint32()>& zufall = {});
        QString auf() const { return QLatin1Char('<') + token + QLatin1Char('>'); }
        QString zu() const { return QStringLiteral("</") + token + QLatin1Char('>'); }
    };

    ClaudeRewriter(std::optional<QString> apiKey, QString model, HttpDienst api, ClaudeZeitlimits zeitlimits = {});

    QCoro::Task<std::expected<QString, Fehler>> rewrite(QString text, QString systemPrompt) override;

    static const QStringList& cliSchutzArgumente();
    static QString datenHinweis(const Begrenzer& begrenzer);
    static QString eingepackt(const QString& text, const Begrenzer& begrenzer);
    static std::expected<QString, RewriteError> ergebnis(const QString& antwort, const Begrenzer& begrenzer);
    static std::expected<QString, Fehler> auswerten(const QByteArray& body);
    // The command-line client's standard output after a clean exit; nothing when it is not
    // UTF-8 or blank (its error output then says why).
    static std::optional<std::expected<QString, Fehler>> cliAusgabe(
        const QByteArray& ausgabe, const Begrenzer& begrenzer);
    // "opus", "haiku" or "sonnet"
    static QString cliModell(const QString& model);

private:
    QCoro::Task<std::expected<QString, Fehler>> rewriteViaCLI(QString text, QString systemPrompt) const;
    QCoro::Task<std::expected<QString, Fehler>> rewriteViaAPI(QString text, QString systemPrompt, QString apiKey) const;

    std::optional<QString> m_apiKey;
    QString m_model;
    HttpDienst m_api;
    ClaudeZeitlimits m_zeitlimits;
};
