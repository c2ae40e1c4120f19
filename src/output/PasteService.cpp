#include "PasteService.h"

#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/KorrekturBeobachtung.h"
#include "platform/Log.h"

#include <QCoroTimer>
#include <QPointer>

PasteService::PasteService(Desktop& desktop, const AppSettings& settings, HinweisAnzeige& hinweise,
    KorrekturBeobachtung& korrektur, PasteZeiten zeiten, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_hinweise(hinweise)
    , m_korrektur(korrektur)
    , m_zeiten(zeiten)
{ }

ElementRef PasteService::fokusElement(pid_t pid) const
{
    if (!m_desktop.kannFelderLesen())
        return nullptr;
    return m_desktop.fokusElement(pid);
}

EinfuegeZiel PasteService::jetzt()
{
    const auto vorne = m_desktop.fokussierteAnwendung();
    if (!vorne)
        return {};
    EinfuegeZiel ziel;
    ziel.pid = vorne->pid;
    if (!vorne->appId.isEmpty())
        ziel.appId = vorne->appId;
    ziel.feld = fokusElement(vorne->pid);
    return ziel;
}

Ausgabeweg PasteService::entscheiden(const std::optional<EinfuegeZiel>& ziel) const
{
    const auto vorne = m_desktop.fokussierteAnwendung();
    if (!vorne || !ziel || !ziel->pid || !m_settings.feldwechselZwischenablage())
        return Ausgabeweg::einfuegen;
    if (vorne->pid != *ziel->pid)
        return Ausgabeweg::zwischenablage;
    if (!ziel->feld)
        return Ausgabeweg::einfuegen;
    const ElementRef jetzt = fokusElement(vorne->pid);
    return jetzt && jetzt->gleich(*ziel->feld) ? Ausgabeweg::einfuegen : Ausgabeweg::zwischenablage;
}

QCoro::Task<Ausgabeweg> PasteService::ausgeben(QString text, std::optional<EinfuegeZiel> ziel)
{
    // Keys the desktop does not allow now (not yet, or no more) would paste nothing, or
    // later something else: the text stays on the clipboard for the user.
    const Ausgabeweg weg = m_desktop.kannTastenSenden() ? entscheiden(ziel) : Ausgabeweg::zwischenablage;
    if (weg == Ausgabeweg::zwischenablage) {
        m_desktop.zwischenablageLeeren();
        m_desktop.setZwischenablageText(text);
        m_hinweise.hinweis({QStringLiteral("Text liegt in der Zwischenablage – mit Strg+V einfügen"),
                               QStringLiteral("edit-paste"), std::nullopt},
            m_zeiten.hinweis);
        co_return weg;
    }
    QPointer<PasteService> selbst(this);
    co_await paste(text);
    if (!selbst)
        co_return weg;
    m_korrektur.beobachten(text, ziel ? ziel->pid : std::nullopt);
    co_return weg;
}

QCoro::Task<> PasteService::paste(QString text)
{
    QPointer<PasteService> selbst(this);
    ++m_ausstehend;
    const int lauf = ++m_lauf;
    // While an earlier paste waits to put the user's clipboard back, the clipboard holds
    // that paste's text: the user's contents are the ones it saved.
    std::optional<ZwischenablageInhalt> gesichert = std::exchange(m_gesichert, std::nullopt);
    if (!gesichert) {
        gesichert = co_await sichern(m_desktop, m_zeiten.lesen);
        if (!selbst)
            co_return;
        if (!gesichert)
            qCWarning(lcAusgabe).noquote() << QStringLiteral(
                "Zwischenablage nicht lesbar (ihr Programm antwortet nicht) – sie bleibt beim Diktat");
    }
    // xterm pastes the selection: it gets the text too, and the user's selection comes back
    // with the clipboard.
    const bool auswahl = m_desktop.pastetAuswahl();
    std::optional<ZwischenablageInhalt> auswahlGesichert = std::exchange(m_auswahlGesichert, std::nullopt);
    if (auswahl && !auswahlGesichert) {
        auswahlGesichert = co_await sichernAus(m_desktop.auswahlLesen(m_zeiten.lesen));
        if (!selbst)
            co_return;
    }
    // Kept where a paste that starts before this one is done finds it. (One that started
    // while we were reading has read the user's contents itself.)
    if (lauf == m_lauf) {
        m_gesichert = std::move(gesichert);
        m_auswahlGesichert = std::move(auswahlGesichert);
    }
    m_desktop.zwischenablageLeeren();
    m_desktop.setZwischenablageText(text);
    if (auswahl)
        m_desktop.setAuswahlText(text);
    co_await QCoro::sleepFor(m_zeiten.vorDenTasten);
    if (!selbst)
        co_return;
    m_desktop.sendePaste();
    if (lauf != m_lauf) {
        erledigt(); // a newer paste took the saved contents over
    } else if (!m_desktop.kannTastenSenden() || !m_gesichert) {
        // Without keys sent the text is all the user has; nothing is put back.
        m_gesichert.reset();
        if (m_auswahlGesichert)
            m_desktop.auswahlZuruecklegen(*std::exchange(m_auswahlGesichert, std::nullopt));
        erledigt();
    } else {
        spaeterZuruecklegen(lauf, std::make_unique<AblageAenderungen>(m_desktop));
    }
}

void PasteService::erledigt()
{
    qCDebug(lcAusgabe) << "Einfügen abgeschlossen";
    if (--m_ausstehend == 0)
        Q_EMIT ruhig();
}

QCoro::Task<> PasteService::spaeterZuruecklegen(int lauf, std::unique_ptr<AblageAenderungen> seitDemPaste)
{
    QPointer<PasteService> selbst(this);
    co_await QCoro::sleepFor(m_zeiten.vorDemZuruecklegen);
    if (!selbst)
        co_return;
    // A slow application asks for the pasted text late: it must still get it.
    if (lauf == m_lauf && co_await m_desktop.abgeholt(m_zeiten.abholen) && selbst)
        co_await QCoro::sleepFor(m_zeiten.nachDemAbholen);
    if (!selbst)
        co_return;
    // A newer paste took the saved contents over; whatever was put on the clipboard
    // meanwhile (usually by the user) stays.
    if (lauf == m_lauf && m_gesichert) {
        if (!seitDemPaste->irgendeine())
            wiederherstellen(*m_gesichert, m_desktop);
        m_gesichert.reset();
    }
    if (lauf == m_lauf && m_auswahlGesichert)
        m_desktop.auswahlZuruecklegen(*std::exchange(m_auswahlGesichert, std::nullopt));
    erledigt();
}

QCoro::Task<std::optional<ZwischenablageInhalt>> PasteService::sichern(
    Desktop& desktop, std::chrono::milliseconds frist)
{
    return sichernAus(desktop.zwischenablageLesen(frist));
}

QCoro::Task<std::optional<ZwischenablageInhalt>> PasteService::sichernAus(
    QCoro::Task<std::optional<ZwischenablageInhalt>> lesen)
{
    const auto inhalt = co_await std::move(lesen);
    if (!inhalt)
        co_return std::nullopt;
    // Only the mark is kept: a password is not ours to hold or to bring back.
    if (istGeheim(*inhalt))
        co_return ZwischenablageInhalt {ZwischenablageItem {{geheimTyp, QByteArray("secret")}}};
    ZwischenablageInhalt gesichert;
    for (const ZwischenablageItem& item : *inhalt) {
        ZwischenablageItem kopie;
        for (auto it = item.begin(); it != item.end(); ++it)
            if (!it.value().isNull())
                kopie.insert(it.key(), it.value());
        gesichert << kopie;
    }
    co_return gesichert;
}

void PasteService::wiederherstellen(const ZwischenablageInhalt& gesichert, Desktop& desktop)
{
    if (gesichert.isEmpty())
        return;
    // The password manager would have cleared it by now; our copy would outlive that.
    if (istGeheim(gesichert)) {
        qCInfo(lcAusgabe).noquote() << QStringLiteral("Zwischenablage hielt ein Passwort – sie bleibt leer");
        desktop.zwischenablageLeeren();
        return;
    }
    desktop.zwischenablageSchreiben(gesichert);
}
