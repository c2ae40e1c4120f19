#include "PasteService.h"

#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/KorrekturBeobachtung.h"

#include <QCoroTimer>
#include <QPointer>

PasteService::PasteService(
    Desktop& desktop, HinweisAnzeige& hinweise, KorrekturBeobachtung& korrektur, PasteZeiten zeiten, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_hinweise(hinweise)
    , m_korrektur(korrektur)
    , m_zeiten(zeiten)
{ }

ElementRef PasteService::fokusElement(pid_t pid) const
{
    if (!m_desktop.istVertraut())
        return nullptr;
    return m_desktop.fokusElement(pid);
}

EinfuegeZiel PasteService::jetzt()
{
    const auto vorne = m_desktop.frontmostApplication();
    if (!vorne)
        return {};
    EinfuegeZiel ziel;
    ziel.pid = vorne->pid;
    if (!vorne->bundleIdentifier.isEmpty())
        ziel.bundleID = vorne->bundleIdentifier;
    ziel.feld = fokusElement(vorne->pid);
    return ziel;
}

Ausgabeweg PasteService::entscheiden(const std::optional<EinfuegeZiel>& ziel) const
{
    const auto vorne = m_desktop.frontmostApplication();
    if (!vorne || !ziel || !ziel->pid || !MacEinstellungen::bool_(SettingsKey::feldwechselZwischenablage, true))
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
    const Ausgabeweg weg = entscheiden(ziel);
    if (weg == Ausgabeweg::zwischenablage) {
        m_desktop.zwischenablageLeeren();
        m_desktop.setZwischenablageText(text);
        m_hinweise.hinweis({QStringLiteral("Text liegt in der Zwischenablage – mit ⌘V einfügen"),
                               QStringLiteral("doc.on.clipboard"), std::nullopt},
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
    ZwischenablageInhalt gesichert = sichern(m_desktop);
    m_desktop.zwischenablageLeeren();
    m_desktop.setZwischenablageText(text);
    co_await QCoro::sleepFor(m_zeiten.vorDenTasten);
    if (!selbst)
        co_return;
    m_desktop.sendePaste();
    if (m_desktop.istVertraut())
        spaeterZuruecklegen(std::move(gesichert), m_desktop.changeCount());
    else
        erledigt();
}

void PasteService::erledigt()
{
    if (--m_ausstehend == 0)
        Q_EMIT ruhig();
}

QCoro::Task<> PasteService::spaeterZuruecklegen(ZwischenablageInhalt gesichert, qint64 stand)
{
    QPointer<PasteService> selbst(this);
    co_await QCoro::sleepFor(m_zeiten.vorDemZuruecklegen);
    if (!selbst)
        co_return;
    // Whatever was put on the clipboard meanwhile (usually by the user) stays.
    if (m_desktop.changeCount() == stand)
        wiederherstellen(gesichert, m_desktop);
    erledigt();
}

ZwischenablageInhalt PasteService::sichern(const Desktop& desktop)
{
    ZwischenablageInhalt gesichert;
    for (const ZwischenablageItem& item : desktop.zwischenablage()) {
        ZwischenablageItem kopie;
        for (auto it = item.begin(); it != item.end(); ++it)
            if (!it.value().isNull())
                kopie.insert(it.key(), it.value());
        gesichert << kopie;
    }
    return gesichert;
}

void PasteService::wiederherstellen(const ZwischenablageInhalt& gesichert, Desktop& desktop)
{
    if (gesichert.isEmpty())
        return;
    desktop.zwischenablageSchreiben(gesichert);
}
