/*
 * Runs one rewrite from the shortcut to the pasted result: start() fixes target, mode and prompt
 * and marks the engine as busy, then lauf() reads the selection, has its core rewritten and hands
 * the result to the output. Each stage that fails sets a status, shows a hint and leaves through
 * beenden(true), which releases the engine again. Nothing is written to the application before a
 * rewrite has succeeded.
 */
#include "AuswahlUmschreiber.h"

#include "AuswahlLeser.h"
#include "core/Ausgabe.h"
#include "core/DictationEngine.h"
#include "core/HinweisAnzeige.h"
#include "core/Text.h"
#include "modes/AppModus.h"
#include "platform/Log.h"
#include "platform/Signalton.h"

#include <QPointer>

AuswahlUmschreiber::AuswahlUmschreiber(DictationEngine& engine, Umschreibung& umschreibung,
    const EinstellungsSpeicher& speicher, const EigeneModiSpeicher& eigeneModi, Ausgabe& ausgabe, AuswahlLeser& auswahl,
    Signalton& signalton, HinweisAnzeige& hinweise, std::chrono::milliseconds hinweisDauer, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_umschreibung(umschreibung)
    , m_speicher(speicher)
    , m_eigeneModi(eigeneModi)
    , m_ausgabe(ausgabe)
    , m_auswahl(auswahl)
    , m_signalton(signalton)
    , m_hinweise(hinweise)
    , m_hinweisDauer(hinweisDauer)
{ }

void AuswahlUmschreiber::start()
{
    // The engine is shared with dictation, so its two states count here as much as a rewrite of
    // our own.
    if (m_laeuft || m_engine.isRecording() || m_engine.isProcessing()) {
        m_signalton.beep();
        return;
    }
    // Taken before the first wait: by the time the model answers another window may be in front,
    // and the result still belongs to this target.
    EinfuegeZiel ziel = m_ausgabe.jetzt();
    ModusWahl wahl = AppModus::wahl(m_speicher, m_eigeneModi, ziel.appId);
    // A selection is always rewritten, also where dictation stays word for word.
    if (wahl.mode == Mode::normal)
        wahl = ModusWahl {Mode::plus, std::nullopt, displayName(Mode::plus)};
    // An own mode without an instruction falls back to the prompt by mode.
    const QString prompt = wahl.mode == Mode::eigen && wahl.eigeneAnweisung ? eigenerPrompt(*wahl.eigeneAnweisung)
                                                                            : rewritePrompt(wahl.mode);
    // Set before lauf() begins, so that a second shortcut during its waits is refused.
    m_laeuft = true;
    m_engine.setProcessing(true);
    m_engine.setStatus(QStringLiteral("Lese Markierung…"));
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    lauf(std::move(ziel), std::move(wahl), prompt);
}

QCoro::Task<> AuswahlUmschreiber::lauf(EinfuegeZiel ziel, ModusWahl wahl, QString prompt)
{
    QPointer<AuswahlUmschreiber> selbst(this);
    const QString auswahl = co_await m_auswahl.markierterText();
    if (!selbst)
        co_return;

    const QString kern = auswahl.trimmed();
    // The three causes of an empty text go from special to general: marked secret, no keys
    // allowed, nothing selected. With the last one first, the other two would never be reported.
    if (kern.isEmpty() && m_auswahl.kopieWarGeheim()) {
        m_engine.setStatus(QStringLiteral("Markierung nicht gelesen (Passwort)"));
        hinweis(AuswahlLeser::geheimeMarkierung, QStringLiteral("dialog-warning"));
        beenden(true);
        co_return;
    }
    if (kern.isEmpty() && !m_auswahl.kannKopieren()) {
        m_engine.setStatus(QStringLiteral("Markierung nicht lesbar"));
        hinweis(QStringLiteral("Markierung nicht lesbar – der Desktop erlaubt gerade keine Tasten"),
            QStringLiteral("dialog-warning"));
        beenden(true);
        co_return;
    }
    if (kern.isEmpty()) {
        m_engine.setStatus(QStringLiteral("Nichts markiert"));
        hinweis(
            QStringLiteral("Nichts markiert – erst Text markieren, dann Strg+Alt+R"), QStringLiteral("insert-text"));
        beenden(true);
        co_return;
    }
    // White space around the core is kept aside and not sent to the model. For "  Hallo\n" the
    // core starts at 2, so two spaces go in front of the result and the line break after it.
    const qsizetype anfang = auswahl.indexOf(kern);
    const QString davor = auswahl.left(anfang);
    const QString danach = auswahl.mid(anfang + kern.size());

    // Counted on the core alone: 20000 characters pass, 20001 are refused. Cutting instead would
    // lose the rest, as the result replaces the whole selection.
    const qsizetype zeichen = Text::zeichenAnzahl(kern);
    if (zeichen > maxZeichen) {
        m_engine.setStatus(QStringLiteral("Markierung zu lang (über %1 Zeichen)").arg(maxZeichen));
        hinweis(QStringLiteral("Markierung zu lang – nichts geändert"), QStringLiteral("dialog-warning"));
        beenden(true);
        co_return;
    }

    m_engine.setStatus(QStringLiteral("Schreibe Markierung um (") + wahl.name + QStringLiteral(")…"));
    qCInfo(lcUmschreiben).noquote() << QStringLiteral("Markierung umschreiben: %1 Zeichen").arg(zeichen);
    const UmschreibErgebnis ergebnis = co_await m_umschreibung.umschreiben(kern, wahl.mode, prompt);
    if (!selbst)
        co_return;
    // The result's text is not used here: pasting it would replace the selection for nothing.
    if (!ergebnis.ok) {
        qCCritical(lcUmschreiben).noquote()
            << QStringLiteral("Markierung umschreiben: %1").arg(ergebnis.fehler.value_or(QStringLiteral("unbekannt")));
        const QString text = QStringLiteral("Umschreiben fehlgeschlagen – Markierung unverändert");
        m_engine.setStatus(text);
        hinweis(text, QStringLiteral("dialog-warning"));
        beenden(true);
        co_return;
    }

    // A selection that ended with a line break still ends with one.
    const QString endtext = davor + ergebnis.text + danach;
    // Stored before the output is waited for, so the result is kept whichever way the output goes.
    m_engine.setLastResult(endtext);
    const Ausgabeweg weg = co_await m_ausgabe.ausgeben(endtext, ziel);
    if (!selbst)
        co_return;
    // On this way the user still has to paste, so the status says where the text is.
    m_engine.setStatus(weg == Ausgabeweg::zwischenablage
            ? QStringLiteral("Umgeschrieben – Text in der Zwischenablage")
            : QString(QStringLiteral("Markierung umgeschrieben (") + wahl.name + QStringLiteral(")")));
    beenden(false);
}

void AuswahlUmschreiber::hinweis(const QString& text, const QString& symbol)
{
    m_hinweise.hinweis({text, symbol, std::nullopt}, m_hinweisDauer);
}

void AuswahlUmschreiber::beenden(bool mitSignalton)
{
    if (mitSignalton)
        m_signalton.beep();
    // Both states are lowered before the signal, so a slot on fertig() already finds this object
    // idle.
    m_laeuft = false;
    m_engine.setProcessing(false);
    Q_EMIT fertig();
}
