/*
 * Gets the selected text in two stages: the focused element is asked for it, and only if that
 * gives nothing but white space is a copy shortcut sent and the clipboard read. The second stage
 * borrows the user's clipboard, so it saves the contents, watches for a change, reads it and puts
 * the old contents back. Calls to markierterText() queue on m_kopieLaeuft and kopieFertig. Since
 * each wait may outlive the object, a QPointer is tested before members are used again.
 */
#include "AuswahlLeser.h"

#include "output/PasteService.h"
#include "platform/Log.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>

AuswahlLeser::AuswahlLeser(Desktop& desktop, AuswahlLeserZeiten zeiten, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_zeiten(zeiten)
{ }

QCoro::Task<QString> AuswahlLeser::markierterText(std::shared_ptr<const HttpAbbruch> abbruch)
{
    QPointer<AuswahlLeser> selbst(this);
    // Reset at each call, so a text offered without a copy does not inherit the secret mark of an
    // earlier one.
    m_kopieGeheim = false;
    const std::optional<QString> angeboten = co_await angeboteneAuswahl();
    if (!selbst)
        co_return QString();
    // White space alone counts as no selection, but a real one is returned untrimmed.
    if (angeboten && !angeboten->trimmed().isEmpty())
        co_return *angeboten;
    // One synthetic copy at a time: two would fight over the clipboard.
    while (m_kopieLaeuft) {
        // One signal can wake several waiters; the loop sends all but the first to take the flag
        // back to waiting.
        co_await qCoro(this, &AuswahlLeser::kopieFertig);
        if (!selbst)
            co_return QString();
    }
    // Tested after the queue, as the reading may have been stopped while it waited its turn.
    if (abbruch && abbruch->istAbgebrochen())
        co_return QString();
    m_kopieLaeuft = true;
    const QString text = co_await kopierteAuswahl();
    if (!selbst)
        co_return QString();
    // Cleared before the signal, because the waiters it wakes test this flag again.
    m_kopieLaeuft = false;
    Q_EMIT kopieFertig();
    co_return text;
}

bool AuswahlLeser::kannKopieren() const
{
    return m_desktop.kannTastenSenden();
}

QCoro::Task<std::optional<QString>> AuswahlLeser::angeboteneAuswahl()
{
    if (!m_desktop.kannFelderLesen())
        co_return std::nullopt;
    const ElementRef feld = m_desktop.fokusElement(std::nullopt);
    if (!feld)
        co_return std::nullopt;
    co_return co_await m_desktop.attribut(feld, ElementAttribut::selectedText);
}

QCoro::Task<bool> AuswahlLeser::modifierLosgelassen()
{
    QPointer<AuswahlLeser> selbst(this);
    const auto gehalten
        = [this] { return (m_desktop.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != Qt::NoModifier; };
    // With the default times, 30 pauses of 50 ms: after about 1.5 s of held keys the copy is given
    // up.
    for (int i = 0; i < m_zeiten.modifierPausen && gehalten(); ++i) {
        co_await QCoro::sleepFor(m_zeiten.modifierPause);
        if (!selbst)
            co_return false;
    }
    co_return !gehalten();
}

QCoro::Task<QString> AuswahlLeser::kopierteAuswahl()
{
    QPointer<AuswahlLeser> selbst(this);
    if (!co_await modifierLosgelassen() || !selbst)
        co_return QString();
    // Without keys allowed now the copy would come late, into whatever is in front then.
    if (!m_desktop.kannTastenSenden())
        co_return QString();
    const std::optional<ZwischenablageInhalt> gesichert = co_await PasteService::sichern(m_desktop, m_zeiten.lesen);
    // Asked again, since saving the clipboard took time in which the permission may have gone.
    if (!selbst || !m_desktop.kannTastenSenden())
        co_return QString();
    // Set up before the shortcut is sent, so that even a very quick copy falls into the watched
    // time.
    AblageAenderungen aenderungen(m_desktop);
    m_desktop.sendeKopieren();
    // A change may be one we hear of late (the user's own copy a moment ago): while the
    // clipboard still holds the user's text, the application's copy is waited for.
    const QDeadlineTimer frist(m_zeiten.kopie);
    std::optional<ZwischenablageInhalt> kopie;
    while (co_await aenderungen.abwarten(std::chrono::milliseconds(frist.remainingTime()))) {
        if (!selbst)
            co_return QString();
        aenderungen.neue();
        kopie = co_await m_desktop.zwischenablageLesen(m_zeiten.lesen);
        if (!selbst)
            co_return QString();
        // Waiting ends once the text differs or there is nothing to compare. If the user had "abc"
        // there and selects "abc", the two stay equal, so the loop runs until the 500 ms are over
        // and "abc" is still returned.
        if (!kopie || !gesichert || klartext(*kopie) != klartext(*gesichert) || frist.hasExpired())
            break;
    }
    // Without any change the clipboard still holds the user's contents, so nothing has to be put
    // back.
    if (!selbst || !aenderungen.irgendeine())
        co_return QString();

    // Noted separately, because klartext() gives nothing for a secret and the caller would see
    // only an empty text.
    m_kopieGeheim = kopie && istGeheim(*kopie);
    const QString text = kopie ? klartext(*kopie).value_or(QString()) : QString();
    // What the user had there comes back. Contents we could not read stay as the copy left them.
    if (gesichert) {
        m_desktop.zwischenablageLeeren();
        PasteService::wiederherstellen(*gesichert, m_desktop);
    } else {
        qCWarning(lcVorlesen).noquote() << QStringLiteral(
            "Zwischenablage nicht lesbar (ihr Programm antwortet nicht) – sie behält die Kopie");
    }
    co_return text;
}

QCoro::Task<Zwischenablagetext> AuswahlLeser::zwischenablageText()
{
    const auto inhalt = co_await m_desktop.zwischenablageLesen(m_zeiten.lesen);
    if (inhalt && istGeheim(*inhalt))
        co_return Zwischenablagetext {QString(), true};
    co_return Zwischenablagetext {inhalt ? klartext(*inhalt).value_or(QString()) : QString(), false};
}

std::optional<QString> AuswahlLeser::klartext(const ZwischenablageInhalt& inhalt)
{
    if (istGeheim(inhalt))
        return std::nullopt;
    // The first item with a text type wins, and within it the type that names its charset; both
    // are decoded as UTF-8.
    for (const ZwischenablageItem& item : inhalt)
        for (const auto& typ : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")})
            if (item.contains(typ))
                return QString::fromUtf8(item.value(typ));
    return std::nullopt;
}
