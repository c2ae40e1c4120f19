/*
 * Implements Desktop on Wayland by joining four sources: a Fensterquelle for windows, AT-SPI for
 * the focused element, data-control objects for clipboard and primary selection, and a
 * Tastensender for keys. Clipboard objects come into being once the compositor's globals are
 * known, so most methods accept that they are missing. A paste runs through
 * setZwischenablageText(), perhaps setAuswahlText(), then sendePaste() and abgeholt(). The counter
 * m_textNummer links these steps: the other numbers hold the text that was selected, pasted or
 * fetched last, and count only while equal to it.
 */
#include "WaylandDesktop.h"

#include "DataControlAblage.h"
#include "Fensterquelle.h"
#include "VirtuelleTastatur.h"
#include "WaylandVerbindung.h"
#include "platform/Anwendungen.h"
#include "platform/linux/AtspiFokus.h"

#include <QCoroSignal>
#include <QPointer>
#include <algorithm>
#include <linux/input-event-codes.h>
#include <unistd.h>

namespace {

ZwischenablageItem textItem(const QString& text)
{
    // The same bytes are offered under every name, since older X11 programs and newer ones ask for
    // different types.
    const QByteArray utf8 = text.toUtf8();
    ZwischenablageItem item;
    for (const char* typ : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"})
        item.insert(QString::fromLatin1(typ), utf8);
    return item;
}

// One item on Wayland: a type that several items have keeps the first.
ZwischenablageItem einItem(const ZwischenablageInhalt& inhalt)
{
    ZwischenablageItem alles;
    for (const ZwischenablageItem& item : inhalt)
        for (auto it = item.begin(); it != item.end(); ++it)
            if (!alles.contains(it.key()))
                alles.insert(it.key(), it.value());
    return alles;
}

} // namespace

WaylandDesktop::WaylandDesktop(
    WaylandVerbindung& verbindung, Fensterquelle* fenster, std::unique_ptr<Tastensender> tasten, QObject* parent)
    : Desktop(parent)
    , m_verbindung(verbindung)
    , m_fenster(fenster)
    , m_atspi(std::make_unique<AtspiFokus>())
    , m_tastatur(std::move(tasten))
{
    // The compositor's globals are known once it has answered; until then there is
    // nothing to paste with.
    const auto einrichten = [this] {
        m_ablage = std::make_unique<DataControlAblage>(m_verbindung);
        m_auswahl = std::make_unique<DataControlAblage>(m_verbindung, DataControlAblage::Art::primaereAuswahl);
        // A sender passed to the constructor takes precedence; the virtual keyboard is the
        // fallback and needs the seat, which is known by now.
        if (!m_tastatur)
            m_tastatur = std::make_unique<VirtuelleTastatur>(m_verbindung);
        const auto abgeholt = [this] {
            // Applications and clipboard managers read a new clipboard at once; only a read
            // after our paste keys is the paste.
            if (m_gepastet != m_textNummer || m_abgeholt == m_textNummer)
                return;
            m_abgeholt = m_textNummer;
            Q_EMIT abholungEntschieden();
        };
        connect(m_ablage.get(), &DataControlAblage::abgeholt, this, abgeholt);
        connect(m_ablage.get(), &DataControlAblage::geaendert, this, &Desktop::zwischenablageGeaendert);
        // Someone else took the clipboard: this ends the wait in abgeholt() early. m_abgeholt
        // stays as it was, so an unfetched text is reported as false.
        connect(m_ablage.get(), &DataControlAblage::uebernommen, this, &WaylandDesktop::abholungEntschieden);
        // The same number as the clipboard's text: a paste fetching either is the paste.
        connect(m_auswahl.get(), &DataControlAblage::abgeholt, this, [this, abgeholt] {
            // A selection left from an earlier text has a smaller number; reads of it say nothing
            // about the current paste.
            if (m_auswahlNummer == m_textNummer)
                abgeholt();
        });
    };
    // The connection may have been ready before this object existed, and the signal would then not
    // come again.
    if (verbindung.bereit())
        einrichten();
    else
        connect(&verbindung, &WaylandVerbindung::bereitGeworden, this, einrichten, Qt::SingleShotConnection);
    connect(m_atspi.get(), &AtspiFokus::fokusGeaendert, this, [this](pid_t pid) {
        // Focus in our own windows must not replace the application the user was dictating into.
        if (pid != ::getpid())
            m_zuletztFokussiert = pid;
    });
}

WaylandDesktop::~WaylandDesktop() = default;

QString WaylandDesktop::kennung(const WaylandFenster& fenster) const
{
    FensterAngaben angaben;
    // appId holds an application id or an X11 class, depending on the window, so it is offered to
    // the lookup as both.
    angaben.gtkAnwendung = fenster.appId;
    angaben.klasse = fenster.appId;
    angaben.instanz = fenster.instanz;
    return m_verzeichnis.kennung(angaben);
}

std::optional<FokussierteAnwendung> WaylandDesktop::fokussierteAnwendung() const
{
    // With a window source its word is final: nothing in front means no application, even if
    // AT-SPI named one earlier.
    if (m_fenster) {
        const auto vorne = m_fenster->vorne();
        if (!vorne)
            return std::nullopt;
        return FokussierteAnwendung {vorne->pid, kennung(*vorne)};
    }
    // Without a window source just the process is known, so the identifier stays empty.
    if (m_zuletztFokussiert > 0)
        return FokussierteAnwendung {m_zuletztFokussiert, {}};
    return std::nullopt;
}

std::optional<QRect> WaylandDesktop::fensterRahmen() const
{
    const auto vorne = m_fenster ? m_fenster->vorne() : std::nullopt;
    // An empty frame also counts as unknown, so callers never get a rectangle without area.
    if (!vorne || vorne->rahmen.isEmpty())
        return std::nullopt;
    return vorne->rahmen;
}

QList<AnwendungsEintrag> WaylandDesktop::laufendeAnwendungen() const
{
    QList<AnwendungsEintrag> liste;
    if (!m_fenster)
        return liste;
    const pid_t eigene = ::getpid();
    for (const WaylandFenster& f : m_fenster->alle()) {
        if (f.pid != eigene)
            m_verzeichnis.einmalAnhaengen(liste, kennung(f));
    }
    return liste;
}

QList<AnwendungsEintrag> WaylandDesktop::installierteAnwendungen()
{
    // Starting from a fresh directory lets newly installed applications appear; kennung() and
    // anwendung() use the new one from here on.
    m_verzeichnis = Anwendungsverzeichnis();
    return m_verzeichnis.alle();
}

std::optional<AnwendungsEintrag> WaylandDesktop::anwendung(const QString& id) const
{
    return m_verzeichnis.eintrag(id);
}

bool WaylandDesktop::kannTastenSenden() const
{
    // False until the globals are known, unless a sender was passed in.
    return m_tastatur && m_tastatur->verfuegbar();
}

bool WaylandDesktop::tastenAusstehend() const
{
    return m_tastatur && m_tastatur->ausstehend();
}

bool WaylandDesktop::kannZwischenablage() const
{
    return m_ablage && m_ablage->verfuegbar();
}

bool WaylandDesktop::kannFelderLesen() const
{
    return m_atspi->verbunden();
}

ElementRef WaylandDesktop::fokusElement(std::optional<pid_t> pid) const
{
    // Any program on the bus may say it has the focus: only the one whose window is in
    // front is believed.
    if (!pid) {
        // Without a known application in front there is nobody to believe, so no element is
        // returned.
        const auto vorne = fokussierteAnwendung();
        if (!vorne)
            return nullptr;
        pid = vorne->pid;
    }
    return m_atspi->fokus(pid);
}

QCoro::Task<std::optional<QString>> WaylandDesktop::attribut(ElementRef element, ElementAttribut attribut)
{
    return m_atspi->attribut(std::move(element), attribut);
}

QCoro::Task<std::optional<Feldart>> WaylandDesktop::feldart(ElementRef element)
{
    return m_atspi->feldart(std::move(element));
}

QCoro::Task<std::optional<ZwischenablageInhalt>> WaylandDesktop::zwischenablageLesen(std::chrono::milliseconds frist)
{
    if (!m_ablage)
        co_return std::nullopt;
    co_return co_await m_ablage->lesen(frist);
}

void WaylandDesktop::zwischenablageLeeren()
{
    if (m_ablage)
        m_ablage->leeren();
}

void WaylandDesktop::setZwischenablageText(const QString& text)
{
    // Raising the number makes earlier paste, fetch and selection marks stale in one step, so a
    // late read of the old text can't pass for this one.
    ++m_textNummer;
    if (m_ablage)
        m_ablage->setzen(textItem(text));
}

QCoro::Task<bool> WaylandDesktop::abgeholt(std::chrono::milliseconds frist)
{
    QPointer<WaylandDesktop> selbst(this);
    // The fetch may have happened before anyone waits; waiting for the signal then would run into
    // the timeout.
    if (m_abgeholt != m_textNummer)
        co_await qCoro(this, &WaylandDesktop::abholungEntschieden, frist);
    // The signal and the timeout both lead here, and the signal also comes when the clipboard was
    // taken over, so the numbers decide. The object may have gone during the wait, hence the check
    // of `selbst` first.
    co_return selbst&& m_abgeholt == m_textNummer;
}

void WaylandDesktop::zwischenablageSchreiben(const ZwischenablageInhalt& inhalt)
{
    if (!m_ablage)
        return;
    const ZwischenablageItem alles = einItem(inhalt);
    // Nothing to offer means an empty clipboard, not an offer without types. m_textNummer stays,
    // as this restores content and is not a text to paste.
    if (alles.isEmpty())
        m_ablage->leeren();
    else
        m_ablage->setzen(alles);
}

bool WaylandDesktop::pastetAuswahl() const
{
    // xterm and rxvt under Xwayland: the compositor carries the primary selection over.
    const auto vorne = m_fenster ? m_fenster->vorne() : std::nullopt;
    // Without a window source this is false: the program in front must be known to paste from the
    // selection.
    return m_auswahl && m_auswahl->verfuegbar() && vorne && fuegtAuswahlEin(vorne->appId);
}

QCoro::Task<std::optional<ZwischenablageInhalt>> WaylandDesktop::auswahlLesen(std::chrono::milliseconds frist)
{
    if (!m_auswahl || !m_auswahl->verfuegbar())
        co_return std::nullopt;
    co_return co_await m_auswahl->lesen(frist);
}

void WaylandDesktop::setAuswahlText(const QString& text)
{
    if (!m_auswahl || !m_auswahl->verfuegbar())
        return;
    // Takes the current number, so setZwischenablageText() must come first; in the other order the
    // selection would count as belonging to the previous text.
    m_auswahlNummer = m_textNummer;
    m_auswahl->setzen(textItem(text));
}

void WaylandDesktop::auswahlZuruecklegen(const ZwischenablageInhalt& inhalt)
{
    // Selected anew meanwhile (the selection is no longer ours): that stays.
    if (!m_auswahl || !m_auswahl->eigene())
        return;
    const ZwischenablageItem alles = einItem(inhalt);
    // Content marked as secret is not offered again; our text is removed all the same.
    if (istGeheim(inhalt) || alles.isEmpty())
        m_auswahl->leeren();
    else
        m_auswahl->setzen(alles);
}

bool WaylandDesktop::terminalVorne() const
{
    // The application id settles the common case. Otherwise the focused element is asked, which
    // also finds a terminal inside another program's window, and works from the last focused
    // process when there is no window source.
    const auto vorne = m_fenster ? m_fenster->vorne() : std::nullopt;
    if (vorne && istTerminal(vorne->appId))
        return true;
    const auto app = fokussierteAnwendung();
    const ElementRef fokus = app ? m_atspi->fokus(app->pid) : nullptr;
    return fokus && AtspiFokus::bekannteArt(*fokus) == Feldart::terminal;
}

void WaylandDesktop::sendePaste()
{
    // Set before the keys go out, so that the read they cause is counted as the paste.
    m_gepastet = m_textNummer;
    if (!m_tastatur)
        return;
    // Shift+Insert is for programs that paste from the primary selection, and just when it holds
    // this very text; otherwise they would insert something older.
    if (m_auswahlNummer == m_textNummer && pastetAuswahl()) {
        m_tastatur->taste(KEY_LEFTSHIFT, true);
        m_tastatur->taste(KEY_INSERT, true);
        m_tastatur->taste(KEY_INSERT, false);
        // Shift is released last, so that Insert goes up while still modified and no modifier
        // stays held on the seat.
        m_tastatur->taste(KEY_LEFTSHIFT, false);
        return;
    }
    m_tastatur->kuerzel(KEY_V, terminalVorne());
}

void WaylandDesktop::sendeKopieren()
{
    // Terminals take Ctrl+C as an interrupt, so the sender must know whether one is in front.
    if (m_tastatur)
        m_tastatur->kuerzel(KEY_C, terminalVorne());
}
