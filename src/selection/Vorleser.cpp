/*
 * Reads the selection aloud, or the clipboard when nothing is selected. lauf() finds the key,
 * picks the voice, gets the text, splits it and leaves the parts to teileLesen(), which
 * synthesises one part ahead of the playback. Each reading has its own Lauf, shared by its
 * coroutines, and a number: the Lauf tells it that it was stopped, the number whether a newer one
 * has taken its place. After a wait the code tests first whether the Vorleser still exists, then
 * whether its reading goes on.
 */
#include "Vorleser.h"

#include "Abspieler.h"
#include "AuswahlLeser.h"
#include "VorleseStimme.h"
#include "Vorlesetext.h"
#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "platform/Log.h"
#include "platform/Signalton.h"

#include <QPointer>

namespace {
constexpr std::chrono::milliseconds hinweisDauer {3500};
} // namespace

// What one reading needs to know; the reading holds it, and stop() reaches it through m_task.
struct Vorleser::Lauf {
    // Tested by the reading itself after its waits; the token below carries the same news to the
    // network requests and the selection reader.
    bool abgebrochen = false;
    std::shared_ptr<HttpAbbruch> abbruch = std::make_shared<HttpAbbruch>();
    // Empty until the key is known. It lives here and not in lauf(), so a part still loading can
    // keep it alive.
    std::optional<VorleseStimme> stimme;
};

Vorleser::Vorleser(AuswahlLeser& auswahl, Wiedergabe& wiedergabe, Signalton& signalton, HinweisAnzeige& hinweise,
    AppSettings& settings, const Schluesselbund& schluesselbund, QNetworkAccessManager& netz, Sprachsynthese* geraet,
    QObject* parent)
    : QObject(parent)
    , m_auswahl(auswahl)
    , m_signalton(signalton)
    , m_hinweise(hinweise)
    , m_settings(settings)
    , m_schluesselbund(schluesselbund)
    , m_netz(netz)
    , m_geraet(geraet)
    , m_abspieler(std::make_unique<Abspieler>(wiedergabe))
{ }

Vorleser::~Vorleser()
{
    // Wakes a reading that waits for its playback while the members still exist.
    stop();
}

void Vorleser::umschalten()
{
    if (m_task)
        stop();
    else
        start();
}

void Vorleser::start()
{
    // One reading at a time.
    stop();
    const int nummer = ++m_lauf;
    // Must be set before lauf(), which runs at once up to its first wait and takes its Lauf from
    // here.
    m_task = std::make_shared<Lauf>();
    lauf(nummer);
}

void Vorleser::stop()
{
    // Kept alive here: cancelling may resume the reading, which lets go of it.
    if (const std::shared_ptr<Lauf> laufend = std::exchange(m_task, nullptr)) {
        // Set before the token and the player are told, since either may resume the reading, which
        // then has to find itself stopped.
        laufend->abgebrochen = true;
        laufend->abbruch->abbrechen();
    }
    m_abspieler->stop();
}

void Vorleser::aufraeumen(int nummer)
{
    // A reading that was stopped and replaced must not touch the newer one.
    if (nummer != m_lauf)
        return;
    // Also makes umschalten() start a new reading next time instead of stopping this one.
    m_task.reset();
    m_abspieler->loslassen();
}

QCoro::Task<> Vorleser::lauf(int nummer)
{
    QPointer<Vorleser> selbst(this);
    // A copy of our own, as stop() empties m_task while this reading may still be waiting.
    const std::shared_ptr<Lauf> z = m_task;
    std::optional<QString> key = (co_await m_schluesselbund.lesen(SchluesselbundDienst::gemini)).wert;
    if (!selbst)
        co_return;
    if (!key)
        key = AppSettings::geminiKeyAusDatei();
    // Null when the setting forbids it, which also keeps VorleseStimme from falling back to it
    // later.
    Sprachsynthese* geraet = m_settings.vorlesenOhneGemini() ? m_geraet : nullptr;
    // The shortcut may have come again during the keyring wait; without this test a stopped
    // reading could still beep about a missing key.
    if (z->abgebrochen) {
        aufraeumen(nummer);
        co_return;
    }
    if (!key && !geraet) {
        qCCritical(lcVorlesen).noquote() << QStringLiteral("Vorlesen: kein Gemini-Key");
        m_signalton.beep();
        aufraeumen(nummer);
        co_return;
    }
    if (!key)
        qCInfo(lcVorlesen).noquote() << QStringLiteral(
            "Vorlesen: kein Gemini-Key, es liest die Stimme dieses Computers");
    HttpDienst dienst {&m_netz, QUrl(m_settings.geminiEndpoint(), QUrl::StrictMode)};
    dienst.abbruch = z->abbruch;
    z->stimme.emplace(key, dienst, geraet, m_settings.language());

    const std::optional<QString> gelesen = co_await text(z);
    if (!selbst)
        co_return;
    // No value means text() has already told the user why or the reading was stopped, so there is
    // no further beep. An empty text is different: it goes on and is reported below as nothing
    // selected.
    if (!gelesen || z->abgebrochen) {
        aufraeumen(nummer);
        co_return;
    }
    // Cut before splitting, so the limit holds for the whole reading and not for each part.
    const QStringList teile = Vorlesetext::zerlegen(Text::ersteZeichen(*gelesen, maxZeichen));
    if (teile.isEmpty()) {
        qCInfo(lcVorlesen).noquote() << QStringLiteral("Vorlesen: nichts markiert");
        m_signalton.beep();
        aufraeumen(nummer);
        co_return;
    }
    qCInfo(lcVorlesen).noquote()
        << QStringLiteral("Vorlesen: %1 Zeichen in %2 Teilen").arg(Text::zeichenAnzahl(*gelesen)).arg(teile.size());
    co_await teileLesen(z, teile);
    if (selbst)
        aufraeumen(nummer);
}

QCoro::Task<std::optional<QString>> Vorleser::text(std::shared_ptr<Lauf> z)
{
    QPointer<Vorleser> selbst(this);
    // A password is neither spoken nor sent: the user hears the bell and reads why.
    const auto geheim = [this](const QString& hinweis, const QString& wo) {
        qCInfo(lcVorlesen).noquote() << QStringLiteral("Vorlesen: %1 als Passwort markiert, nicht gelesen").arg(wo);
        m_hinweise.hinweis({hinweis, QStringLiteral("dialog-warning"), std::nullopt}, hinweisDauer);
        m_signalton.beep();
    };
    // A reading stopped meanwhile copies nothing.
    QString text = co_await m_auswahl.markierterText(z->abbruch);
    if (!selbst || z->abgebrochen)
        co_return std::nullopt;
    // Comes before the clipboard is tried: after a secret selection the user should get the
    // reason, not some other text read aloud.
    if (text.trimmed().isEmpty() && m_auswahl.kopieWarGeheim()) {
        geheim(AuswahlLeser::geheimeMarkierung, QStringLiteral("Markierung"));
        co_return std::nullopt;
    }
    if (!text.trimmed().isEmpty())
        co_return text;
    // Reached only without a usable selection. Its text may be empty too, which the caller then
    // handles.
    const Zwischenablagetext ablage = co_await m_auswahl.zwischenablageText();
    if (!selbst)
        co_return std::nullopt;
    if (ablage.geheim) {
        geheim(geheimeZwischenablage, QStringLiteral("Zwischenablage"));
        co_return std::nullopt;
    }
    qCInfo(lcVorlesen).noquote() << QStringLiteral("Vorlesen: keine Markierung, nehme Zwischenablage (%1 Zeichen)")
                                        .arg(Text::zeichenAnzahl(ablage.text));
    co_return ablage.text;
}

QCoro::Task<std::expected<WavDatei, Fehler>> Vorleser::sprechen(std::shared_ptr<Lauf> z, QString teil)
{
    // Holds the reading's voice until the part is there, also when nobody waits for it any more.
    co_return co_await z->stimme->sprechen(std::move(teil));
}

QCoro::Task<> Vorleser::teileLesen(std::shared_ptr<Lauf> z, QStringList teile)
{
    QPointer<Vorleser> selbst(this);
    std::optional<QCoro::Task<std::expected<WavDatei, Fehler>>> laden;
    // With three parts, the first is requested here; while it plays the second loads, and while
    // that plays the third. So at most one part is loading at a time, and the user waits mainly
    // for the first.
    laden.emplace(sprechen(z, teile.first()));
    for (qsizetype i = 0; i < teile.size(); ++i) {
        auto wav = co_await std::move(*laden);
        // Emptied after use, so it holds either the one part loading ahead or nothing.
        laden.reset();
        if (!selbst || z->abgebrochen)
            co_return;
        // One failed part ends the reading with a beep, as skipping it would leave a gap the
        // listener could not notice.
        if (!wav) {
            qCCritical(lcVorlesen).noquote()
                << QStringLiteral("Vorlesen fehlgeschlagen: %1").arg(wav.error().errorDescription());
            m_signalton.beep();
            co_return;
        }
        // The next part is synthesised while this one plays.
        if (i + 1 < teile.size())
            laden.emplace(sprechen(z, teile[i + 1]));
        co_await m_abspieler->abspielen(std::move(*wav));
        // A stop also ends the playback wait, so this test is what keeps the next part from
        // starting.
        if (!selbst || z->abgebrochen)
            co_return;
    }
}
