/*
 * Imitates a desktop from state in memory and records what is read from it and sent to it.
 * Clipboard contents are numbered by m_stand; m_gesetzt holds the number of our text and
 * m_abgeholt the number last fetched, and abgeholt() reports whether the two match. Clipboard
 * changes go through aendern(), which raises the number and wakes waiting pastes.
 */
#include "FakeDesktop.h"

#include <QCoroSignal>
#include <QCoroTimer>

ElementRef FakeDesktop::fokusElement(std::optional<pid_t> pid) const
{
    if (!felder)
        return nullptr;
    // Without a pid the application in front counts. A missing entry reads as 0, which means no
    // focus.
    const int id = m_fokus.value(pid.value_or(m_vorne ? m_vorne->pid : 0), 0);
    return id ? std::make_shared<FakeElement>(id) : nullptr;
}

QCoro::Task<std::optional<QString>> FakeDesktop::attribut(ElementRef element, ElementAttribut attribut)
{
    const auto* fake = dynamic_cast<const FakeElement*>(element.get());
    if (fake) {
        gelesen.append({fake->id(), attribut});
        // Runs before the lookup below, so a change the callback makes already shows in this
        // answer.
        if (beimLesen)
            beimLesen(fake->id(), attribut);
    }
    if (!fake || !m_attribute.value(fake->id()).contains(int(attribut)))
        co_return std::nullopt;
    const QString wert = m_attribute.value(fake->id()).value(int(attribut));
    // An overlong value is answered like a missing one; other attributes have no limit.
    if (attribut == ElementAttribut::value && wert.size() > maxWertZeichen)
        co_return std::nullopt;
    co_return wert;
}

QCoro::Task<std::optional<Feldart>> FakeDesktop::feldart(ElementRef element)
{
    const auto* fake = dynamic_cast<const FakeElement*>(element.get());
    if (!fake)
        co_return std::nullopt;
    ++artGelesen;
    co_return m_arten.contains(fake->id()) ? std::optional(m_arten.value(fake->id())) : std::nullopt;
}

void FakeDesktop::setZwischenablageText(const QString& text)
{
    aendern({ZwischenablageItem {{QStringLiteral("text/plain"), text.toUtf8()}}});
    // Has to follow aendern(), which raises m_stand: from 4 to 5, say. m_gesetzt is then 5, and a
    // fetch that sets m_abgeholt to 5 completes the paste.
    m_gesetzt = m_stand;
}

QCoro::Task<std::optional<ZwischenablageInhalt>> FakeDesktop::zwischenablageLesen(std::chrono::milliseconds frist)
{
    ++lesungen;
    if (besitzerHaengt) {
        co_await QCoro::sleepFor(frist);
        co_return std::nullopt;
    }
    // g++ 12 moves from a member named in co_return: hand out a copy.
    const ZwischenablageInhalt kopie = m_inhalt;
    co_return kopie;
}

void FakeDesktop::abholen()
{
    m_abgeholt = m_stand;
    Q_EMIT m_signale->abgeholt();
}

QCoro::Task<bool> FakeDesktop::abgeholt(std::chrono::milliseconds frist)
{
    // Waits only if the text is still unfetched, so an earlier fetch is not missed. The signal
    // also comes when the contents change, so the numbers are compared again afterwards.
    if (m_abgeholt != m_gesetzt)
        co_await qCoro(m_signale.get(), &FakeAbholung::abgeholt, frist);
    co_return m_abgeholt == m_gesetzt;
}

std::optional<QString> FakeDesktop::text() const
{
    for (const ZwischenablageItem& item : m_inhalt)
        if (item.contains(QStringLiteral("text/plain")))
            return QString::fromUtf8(item.value(QStringLiteral("text/plain")));
    return std::nullopt;
}

void FakeDesktop::aendern(const ZwischenablageInhalt& inhalt)
{
    m_inhalt = inhalt;
    ++m_stand;
    Q_EMIT zwischenablageGeaendert();
    // Our text is gone: nobody can fetch it any more.
    Q_EMIT m_signale->abgeholt();
}

QCoro::Task<std::optional<ZwischenablageInhalt>> FakeDesktop::auswahlLesen(std::chrono::milliseconds frist)
{
    Q_UNUSED(frist);
    const ZwischenablageInhalt kopie = auswahl;
    co_return kopie;
}

void FakeDesktop::sendePaste()
{
    // The selection is pasted only while it is the text from setAuswahlText(); after auswaehlen()
    // the clipboard is used instead.
    if (auswahlPaste && m_auswahlUnsere && !auswahl.isEmpty())
        gesendet << QStringLiteral("paste auswahl: ")
                + QString::fromUtf8(auswahl.first().value(QStringLiteral("text/plain")));
    else
        gesendet << QStringLiteral("paste: ") + text().value_or(QString());
    // Comes after the recording: abholen() wakes waiters that may replace the clipboard, and
    // gesendet should hold the text as it was pasted.
    if (tasten && pasteHoltAb)
        abholen();
}

void FakeDesktop::sendeKopieren()
{
    gesendet << QStringLiteral("kopieren");
    if (beimKopieren)
        beimKopieren();
}
