/*
 * Watches the field a text was just pasted into and offers the user's corrections as words for the
 * vocabulary. beobachten starts a coroutine that waits, checks the focused field, reads its value
 * and then reads it again at intervals until focus, application or paste changes or the rounds run
 * out. The first and last values then go to a comparison on a worker thread. m_lauf numbers the
 * watches so that a newer one ends the older; m_beendet ends them all.
 */
#include "KorrekturBeobachter.h"

#include "KorrekturVergleich.h"
#include "WortVorschlaege.h"
#include "core/AppSettings.h"
#include "platform/Log.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

KorrekturBeobachter::KorrekturBeobachter(
    Desktop& desktop, AppSettings& settings, WortVorschlaege& vorschlaege, KorrekturZeiten zeiten, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_vorschlaege(vorschlaege)
    , m_zeiten(zeiten)
{ }

KorrekturBeobachter::~KorrekturBeobachter()
{
    beenden();
}

// The flag is set before the sleepers are woken, so each resumed watch sees it and returns without
// evaluating anything.
void KorrekturBeobachter::beenden()
{
    m_beendet = true;
    ++m_lauf;
    m_pausen.alleWecken();
}

void KorrekturBeobachter::beobachten(const QString& eingefuegt, std::optional<pid_t> pid)
{
    if (m_beendet || !m_settings.korrekturenLernen() || !m_desktop.kannFelderLesen() || !pid)
        return;
    // Raising the number makes a watch still running stop at its next check. A paste turned away
    // above does not raise it and so leaves that watch alone.
    beobachtung(++m_lauf, eingefuegt, *pid);
}

QCoro::Task<bool> KorrekturBeobachter::lesbar(ElementRef feld)
{
    const std::optional<Feldart> art = co_await m_desktop.feldart(feld);
    // An unknown kind of field is an empty optional, equals none of the three and counts as
    // unreadable.
    co_return art == Feldart::einzeilig || art == Feldart::mehrzeilig || art == Feldart::auswahlliste;
}

// The parameters are taken by value because the coroutine outlives its caller's arguments. The
// object itself may be destroyed during any wait, so selbst is tested after each co_await before a
// member is touched.
QCoro::Task<> KorrekturBeobachter::beobachtung(int nummer, QString eingefuegt, pid_t pid)
{
    QPointer<KorrekturBeobachter> selbst(this);
    // Its destructor runs on every way out, so the count of running watches drops and the signal
    // is sent even on an early return, provided the object still exists.
    struct Ende {
        QPointer<KorrekturBeobachter> beobachter;
        ~Ende()
        {
            if (!beobachter)
                return;
            --beobachter->m_laufend;
            Q_EMIT beobachter->beobachtungBeendet();
        }
    } ende {selbst};
    ++m_laufend;
    co_await m_pausen.schlafen(m_zeiten.erster);
    // A newer paste during this first wait ends the watch with nothing to evaluate, as no value
    // has been read yet.
    if (!selbst || m_beendet || m_lauf != nummer)
        co_return;
    const ElementRef feld = m_desktop.fokusElement(pid);
    if (!feld) {
        qCDebug(lcKorrektur) << "Kein Feld im Fokus";
        co_return;
    }
    const bool lesen = co_await lesbar(feld);
    if (!selbst || m_beendet)
        co_return;
    if (!lesen) {
        qCDebug(lcKorrektur) << "Feld wird nicht gelesen (Passwort- oder anderes Feld)";
        co_return;
    }
    const std::optional<QString> erster = co_await m_desktop.attribut(feld, ElementAttribut::value);
    if (!selbst || m_beendet)
        co_return;
    // The pasted text must be found in the field, or there is no basis for telling a correction
    // from other content. It is trimmed first, so "Hallo " also matches a field that holds
    // "Hallo".
    if (!erster || erster->size() > maxFeldLaenge || !erster->contains(eingefuegt.trimmed())) {
        qCDebug(lcKorrektur) << "Eingefügter Text nicht im Feld";
        Q_EMIT wertGelesen();
        co_return;
    }
    gelesen(erster, true);
    const QString vorher = *erster;
    QString zuletzt = vorher;

    for (int runde = 0;; ++runde) {
        co_await m_pausen.schlafen(m_zeiten.takt);
        if (!selbst || m_beendet)
            co_return;
        // Whatever ended the watch, the value read last is what the user left.
        const auto vorne = m_desktop.fokussierteAnwendung();
        // This and the following checks leave the loop instead of returning, so corrections made
        // up to the last reading are still evaluated.
        if (m_lauf != nummer) {
            qCDebug(lcKorrektur) << "Beobachtung endet: neue Einfügung";
            break;
        }
        if (!vorne || vorne->pid != pid || !m_desktop.kannFelderLesen()) {
            qCDebug(lcKorrektur) << "Beobachtung endet: andere Anwendung vorn";
            break;
        }
        const ElementRef jetzt = m_desktop.fokusElement(pid);
        if (!jetzt || !jetzt->gleich(*feld)) {
            qCDebug(lcKorrektur) << "Beobachtung endet: Fokus in einem anderen Element";
            break;
        }
        const std::optional<QString> wert = co_await m_desktop.attribut(feld, ElementAttribut::value);
        if (!selbst || m_beendet)
            co_return;
        gelesen(wert, false);
        // A missing or overlong value is not taken over; zuletzt keeps the reading before it.
        if (!wert || wert->size() > maxFeldLaenge)
            break;
        zuletzt = *wert;
        // Ends after the reading of round runden - 1, which makes at most runden readings besides
        // the first.
        if (runde == runden - 1)
            break;
    }
    // Awaited, so the end of the watch is signalled only after the comparison is done.
    co_await auswerten(eingefuegt, vorher, zuletzt);
}

void KorrekturBeobachter::gelesen(const std::optional<QString>& wert, bool erstesMal)
{
    // The length only: the field's text is never logged.
    qCDebug(lcKorrektur).noquote() << (erstesMal ? QStringLiteral("Beobachtung beginnt: Feld mit %1 Zeichen")
                                                 : QStringLiteral("Feld gelesen: %1 Zeichen"))
                                          .arg(wert ? wert->size() : -1);
    Q_EMIT wertGelesen();
}

QCoro::Task<> KorrekturBeobachter::auswerten(QString eingefuegt, QString vorher, QString nachher)
{
    if (nachher == vorher)
        co_return;
    // A long field takes its time to compare: not on the GUI thread. (A future awaited as a
    // temporary dies too early with g++ 12: kept in a local.)
    QPointer<KorrekturBeobachter> selbst(this);
    QFuture<QStringList> verglichen
        = QtConcurrent::run(&KorrekturVergleich::vorschlaege, eingefuegt, vorher, nachher, m_settings.vocabulary());
    // The vocabulary was fetched on this thread as an argument, so the worker does not touch the
    // settings. The object may be gone when the result arrives, hence the test that follows.
    co_await verglichen;
    if (!selbst || m_beendet)
        co_return;
    const QStringList vorschlaege = verglichen.result();
    if (vorschlaege.isEmpty())
        co_return;
    qCInfo(lcKorrektur).noquote()
        << QStringLiteral("Korrektur erkannt: %1 Vorschlag/Vorschläge für die Wortliste").arg(vorschlaege.size());
    m_vorschlaege.anbieten(vorschlaege);
}
