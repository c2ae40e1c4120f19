/*
 * Asks the models one after another and returns the first success; a failure only moves the call
 * on to the next model. The raw text travels unchanged through all the steps, so each model gets
 * the same input and not a half-finished result of the one before. Whatever happens, the caller
 * gets a text back: rewritten with the flag true, or the raw one with false. The keyring is read
 * just before its model is asked, so a success early on spares the later lookups.
 */
#include "UmschreibKette.h"

#include "core/AppSettings.h"
#include "core/EngineFabrik.h"
#include "core/Schluesselbund.h"
#include "platform/Log.h"

#include <QPointer>

namespace {
const QString geminiModell = QStringLiteral("gemini-3.8-flash");
const QString openaiModell = QStringLiteral("gpt-4o-mini");
} // namespace

UmschreibKette::UmschreibKette(
    EngineFabrik& fabrik, AppSettings& settings, const Schluesselbund& schluesselbund, QObject* parent)
    : QObject(parent)
    , m_fabrik(fabrik)
    , m_settings(settings)
    , m_schluesselbund(schluesselbund)
{ }

QCoro::Task<UmschreibErgebnis> UmschreibKette::umschreiben(QString text, Mode mode, QString prompt)
{
    // The settings, the factory and the keyring may be gone when a keyring answer comes back.
    QPointer<UmschreibKette> selbst(this);
    // The answer when this object was destroyed during a keyring wait: raw text, not rewritten,
    // and no message.
    const UmschreibErgebnis beendet {text, false, std::nullopt};
    if (mode == Mode::polnisch && m_settings.geminiFuerPolnisch()) {
        std::optional<QString> key = (co_await m_schluesselbund.lesen(SchluesselbundDienst::gemini)).wert;
        if (!selbst)
            co_return beendet;
        // Only Gemini has this second source, asked when the keyring yields nothing. If the file
        // has no key either, Gemini is passed over without a log line.
        if (!key)
            key = AppSettings::geminiKeyAusDatei();
        if (key) {
            const std::unique_ptr<Rewriter> gemini = m_fabrik.gemini(*key, geminiModell);
            const auto ergebnis = co_await gemini->rewrite(text, prompt);
            if (ergebnis) {
                qCInfo(lcEngine) << "Gemini rewrite OK";
                co_return UmschreibErgebnis {*ergebnis, true, std::nullopt};
            }
            qCCritical(lcEngine).noquote()
                << QStringLiteral("Gemini-Fehler, Fallback Claude/OpenAI: %1").arg(ergebnis.error().errorDescription());
        }
    }

    {
        // Handed on even when there is no key: Claude is asked in any case, and only the result of
        // its rewrite decides whether OpenAI follows.
        const auto claudeKey = (co_await m_schluesselbund.lesen(SchluesselbundDienst::claude)).wert;
        if (!selbst)
            co_return beendet;
        const std::unique_ptr<Rewriter> claude = m_fabrik.claude(claudeKey, m_settings.claudeModel());
        const auto ergebnis = co_await claude->rewrite(text, prompt);
        if (ergebnis) {
            qCInfo(lcEngine) << "Claude rewrite OK";
            co_return UmschreibErgebnis {*ergebnis, true, std::nullopt};
        }
        qCInfo(lcEngine).noquote() << QStringLiteral("Claude nicht verfügbar, Fallback OpenAI");
    }

    const Schluesselbund::Lesung lesung = co_await m_schluesselbund.lesen(SchluesselbundDienst::openai);
    if (!selbst)
        co_return beendet;
    const auto& key = lesung.wert;
    // Must come before the plain test for a missing key, or a user whose keyring is merely locked
    // would be told to get one.
    if (!key && lesung.gesperrt)
        co_return UmschreibErgebnis {text, false, QStringLiteral("Der Schlüsselbund ist gesperrt – Rohtext.")};
    if (!key)
        co_return UmschreibErgebnis {
            text, false, QStringLiteral("Umschreiben braucht Claude oder OpenAI-Key – Rohtext.")};
    const std::unique_ptr<Rewriter> openai = m_fabrik.openai(*key, openaiModell);
    const auto ergebnis = co_await openai->rewrite(text, prompt);
    if (ergebnis) {
        qCInfo(lcEngine) << "OpenAI rewrite OK";
        co_return UmschreibErgebnis {*ergebnis, true, std::nullopt};
    }
    qCCritical(lcEngine).noquote() << QStringLiteral("Rewrite error: %1").arg(ergebnis.error().errorDescription());
    // Only OpenAI's error reaches the user, as the last model asked.
    co_return UmschreibErgebnis {text, false,
        QStringLiteral("Rewrite-Fehler: ") + ergebnis.error().errorDescription() + QStringLiteral(" – Rohtext.")};
}
