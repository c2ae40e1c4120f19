/*
 * Builds a settings tab for two lists, the modes assigned to applications and the user's own
 * modes, and stores each edit at once. aufbauen makes the fixed widgets, and zeigen then brings
 * the rows in line with m_zuordnungen and m_eigene. An edit therefore changes those members,
 * stores them and ends in zeigen. Assignments are written by a plain call, while own modes go
 * through coroutines that wait for the keyring and may outlast the tab. An assignment refers to an
 * own mode by id, so deleting a mode also touches the assignments.
 */
#include "ModiEinstellungen.h"

#include "AppSymbol.h"
#include "AppWahl.h"
#include "Beschriftungen.h"
#include "Symbole.h"
#include "core/Mode.h"
#include "core/Text.h"
#include "modes/AppModus.h"
#include "modes/AppModusRegeln.h"
#include "modes/EigeneModi.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/Desktop.h"
#include "platform/EinstellungsSpeicher.h"
#include "platform/Tastenbeschriftung.h"

#include <QCollator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

using Beschriftungen::nebentext;
using Beschriftungen::warnzeile;

namespace {

const QString schluesselbundGesperrt
    = QStringLiteral("Der Schlüsselbund ist gesperrt – bitte entsperren und noch einmal versuchen.");
const QString nichtGeladen = QStringLiteral(
    "Die eigenen Modi ließen sich nicht aus dem Schlüsselbund lesen – Änderungen sind erst möglich, wenn sie "
    "gelesen sind. Bitte später noch einmal versuchen.");

// Why saving did not work, or the text for `sonst`.
QString grund(const EigeneModiSpeicher& speicher, const QString& sonst)
{
    // The lock is asked first because it is the cause the user can remove: a store that is both
    // locked and incomplete gets the text about unlocking.
    if (speicher.gesperrt())
        return schluesselbundGesperrt;
    if (!speicher.vollstaendig())
        return nichtGeladen;
    return sonst;
}

// The text an assignment stores for an own mode. It holds the id and not the name, so renaming a
// mode keeps its assignments. The picker's entries and angezeigterModus both build it here, which
// lets zeigen find one by the other.
QString eigenerText(const QUuid& id)
{
    return QStringLiteral("eigen:") + Text::uuidText(id);
}

} // namespace

// The tab keeps references to the desktop and both stores, so these must outlive it. m_zuordnungen
// is read through m_speicher and relies on that member being declared before it. m_eigene starts
// with what the store already knows.
ModiEinstellungen::ModiEinstellungen(Desktop& desktop, EinstellungsSpeicher& speicher, EigeneModiSpeicher& eigeneModi,
    Tastenbeschriftung tasten, QWidget* parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_speicher(speicher)
    , m_eigeneModi(eigeneModi)
    , m_tasten(std::move(tasten))
    , m_zuordnungen(AppModus::zuordnungen(m_speicher))
    , m_eigene(eigeneModi.bekannte())
{
    setMinimumSize(520, 440);
    // The order matters: zeigen uses the layouts and labels that aufbauen makes, and eigeneLaden
    // uses the retry button and calls zeigen itself.
    aufbauen();
    zeigen();
    // The keyring is asked away from this thread; the list shows once it answers.
    eigeneLaden(this);
    // Assignments edited elsewhere (the settings file by hand) show here too.
    connect(&m_speicher, &EinstellungsSpeicher::changed, this, [this] {
        // The comparison drops signals that leave the assignments as they are. Edits made here set
        // m_zuordnungen before storing it, so reading back the same list causes no second redraw.
        if (const auto gespeichert = AppModus::zuordnungen(m_speicher); gespeichert != m_zuordnungen) {
            m_zuordnungen = gespeichert;
            zeigen();
        }
    });
}

// Static, with a guarded pointer instead of `this`, because the tab can be closed while the
// keyring is still being asked. After the wait nothing of the tab may be touched until `tab` has
// been checked.
QCoro::Task<> ModiEinstellungen::eigeneLaden(QPointer<ModiEinstellungen> tab)
{
    co_await tab->m_eigeneModi.vorladen();
    if (!tab)
        co_return;
    // Taken over even if the read failed, so the modes that are known still show; zeigen then
    // keeps their buttons disabled.
    tab->m_eigene = tab->m_eigeneModi.bekannte();
    if (!tab->m_eigeneModi.vollstaendig())
        tab->m_fehler = grund(tab->m_eigeneModi, nichtGeladen);
    else
        tab->m_fehler.reset();
    // Set after a failed read too: it means that an answer has come, not that the list is
    // complete. zeigen combines it with vollstaendig() to tell "still reading" from "could not
    // read".
    tab->m_geladen = true;
    tab->m_nochmalLesen->setEnabled(true);
    tab->zeigen();
}

// The built-in modes come first, then the divider and the own modes. With two own modes this gives
// 5 + 1 + 2 = 8 entries, the own ones at index 6 and 7. Without own modes there is no divider
// either.
QList<std::pair<QString, QString>> ModiEinstellungen::modusEintraege(const QList<EigenerModus>& eigene)
{
    QList<std::pair<QString, QString>> eintraege {
        {QStringLiteral("Velo Plus"), QStringLiteral("plus")},
        {QStringLiteral("Aufmaß"), QStringLiteral("aufmass")},
        {QStringLiteral("Emoji Mode"), QStringLiteral("emoji")},
        {QStringLiteral("Polnisch"), QStringLiteral("polnisch")},
        {QStringLiteral("Velo (1:1, ohne Umschreiben)"), QStringLiteral("normal")},
    };
    if (!eigene.isEmpty())
        eintraege.append({QString(), QString()});
    for (const EigenerModus& m : eigene)
        eintraege.append({QStringLiteral("Eigener Modus: ") + m.name, eigenerText(m.id)});
    return eintraege;
}

// Changes only what is shown, not what is stored. "emoji" comes back as it is, while an "eigen:"
// text whose id is not in `eigene` gives "plus". That also happens while the own modes are still
// being read, and the right entry appears once they arrive.
QString ModiEinstellungen::angezeigterModus(const QString& modus, const QList<EigenerModus>& eigene)
{
    if (const auto id = AppModusRegeln::eigenerModusId(modus)) {
        for (const EigenerModus& m : eigene)
            if (m.id == *id)
                return eigenerText(m.id);
        return QStringLiteral("plus");
    }
    return modus;
}

// Leaves out applications that already have an assignment and those without an id, since the id is
// what an assignment is found by. Of several entries with the same id the first one counts, and a
// missing name is replaced by the id.
QList<AnwendungsEintrag> ModiEinstellungen::laufendeApps() const
{
    QList<AnwendungsEintrag> apps;
    for (const AnwendungsEintrag& a : m_desktop.laufendeAnwendungen()) {
        const bool zugeordnet
            = std::any_of(m_zuordnungen.cbegin(), m_zuordnungen.cend(), [&](const auto& z) { return z.appId == a.id; });
        const bool doppelt = std::any_of(apps.cbegin(), apps.cend(), [&](const auto& b) { return b.id == a.id; });
        if (!zugeordnet && !doppelt && !a.id.isEmpty())
            apps.append({a.id, a.name.isEmpty() ? a.id : a.name, a.symbol});
    }
    // Compares by the rules of the user's language, so names with umlauts are not pushed behind
    // "z" as they would be by plain character codes.
    QCollator vergleich;
    vergleich.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(apps.begin(), apps.end(),
        [&](const AnwendungsEintrag& a, const AnwendungsEintrag& b) { return vergleich.compare(a.name, b.name) < 0; });
    return apps;
}

void ModiEinstellungen::hinzufuegen(const QString& appId, const QString& name)
{
    // One assignment per application: a second request changes nothing, and the mode already
    // chosen stays. The dialog for installed applications needs this, because its list is not
    // filtered by assignments as laufendeApps() is.
    if (std::any_of(m_zuordnungen.cbegin(), m_zuordnungen.cend(), [&](const auto& z) { return z.appId == appId; }))
        return;
    AppModusZuordnung neu;
    neu.appId = appId;
    neu.appName = name;
    neu.modus = QStringLiteral("plus");
    m_zuordnungen = AppModusRegeln::setzen(neu, m_zuordnungen);
    zuordnungenSpeichern();
}

void ModiEinstellungen::modusSetzen(const QUuid& zuordnung, const QString& modus)
{
    // `z` is a copy, so it can be changed and handed to setzen while the list itself stays const.
    // The list is replaced inside the loop, which ends the life of its iterators, so the return
    // must follow directly. An unknown id stores nothing.
    for (AppModusZuordnung z : std::as_const(m_zuordnungen))
        if (z.id == zuordnung) {
            z.modus = modus;
            m_zuordnungen = AppModusRegeln::setzen(z, m_zuordnungen);
            zuordnungenSpeichern();
            return;
        }
}

void ModiEinstellungen::entfernen(const QUuid& zuordnung)
{
    m_zuordnungen.removeIf([&](const AppModusZuordnung& z) { return z.id == zuordnung; });
    zuordnungenSpeichern();
}

// The common end of hinzufuegen, modusSetzen and entfernen. loeschen stores the assignments
// itself, because it also has to settle the error text before its single redraw.
void ModiEinstellungen::zuordnungenSpeichern()
{
    AppModus::speichern(m_speicher, m_zuordnungen);
    zeigen();
}

// Takes the mode by value, since the coroutine still needs it after the caller's object is gone.
// The change is made in a copy of the list and m_eigene follows only after the store has answered.
// A known id is replaced in its place, a new one goes to the end: A, B with a changed B stays two
// entries, with a new C it becomes A, B, C.
QCoro::Task<> ModiEinstellungen::sichern(EigenerModus modus)
{
    // The tab can be closed during the wait. `this` is then dangling, so the guard is checked
    // before any member is used.
    QPointer<ModiEinstellungen> tab(this);
    QList<EigenerModus> liste = m_eigene;
    const auto stelle = std::find_if(liste.begin(), liste.end(), [&](const auto& m) { return m.id == modus.id; });
    if (stelle != liste.end())
        *stelle = modus;
    else
        liste.append(modus);
    const bool ok = co_await m_eigeneModi.sichern(liste);
    if (!tab)
        co_return;
    if (ok) {
        m_eigene = m_eigeneModi.bekannte();
        m_fehler.reset();
    } else {
        // After a locked keyring this is what it holds now.
        m_eigene = m_eigeneModi.bekannte();
        m_fehler = grund(m_eigeneModi, QStringLiteral("Konnte den eigenen Modus nicht speichern."));
    }
    zeigen();
}

// The store gets the whole list without the mode. The assignments are changed only after that has
// worked; otherwise a failed deletion would leave the mode in place but already taken from its
// applications.
QCoro::Task<> ModiEinstellungen::loeschen(EigenerModus modus)
{
    QPointer<ModiEinstellungen> tab(this);
    QList<EigenerModus> liste = m_eigene;
    liste.removeIf([&](const EigenerModus& m) { return m.id == modus.id; });
    const bool ok = co_await m_eigeneModi.sichern(liste);
    if (!tab)
        co_return;
    if (ok) {
        m_eigene = m_eigeneModi.bekannte();
        m_zuordnungen = AppModusRegeln::ohneEigenen(modus.id, m_zuordnungen);
        AppModus::speichern(m_speicher, m_zuordnungen);
        m_fehler.reset();
    } else {
        // After a locked keyring this is what it holds now.
        m_eigene = m_eigeneModi.bekannte();
        m_fehler = grund(m_eigeneModi, QStringLiteral("Konnte den eigenen Modus nicht löschen."));
    }
    zeigen();
}

// open() returns at once, so the result arrives through the signal. The editor still exists when
// accepted is raised, and sichern gets its own copy of the result, so the editor may delete itself
// on closing while the store is still working.
void ModiEinstellungen::bearbeiten(const EigenerModus& modus, bool istNeu)
{
    auto* editor = new EigenerModusEditor(modus, istNeu, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    connect(editor, &QDialog::accepted, this, [this, editor] { sichern(editor->ergebnis()); });
    editor->open();
}

void ModiEinstellungen::appWaehlen()
{
    AppWahl::oeffnen(this, m_desktop.installierteAnwendungen(),
        [this](const QString& id, const QString& name) { hinzufuegen(id, name); });
}

// Runs once, from the constructor. It makes only the frame and leaves the rows to zeigen. The
// stretch at the end keeps both groups at the top when the tab is taller than its content.
void ModiEinstellungen::aufbauen()
{
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    aussen->addWidget(scroll);
    auto* innen = new QWidget;
    scroll->setWidget(innen);
    auto* spalte = new QVBoxLayout(innen);
    spalte->setSpacing(12);
    jeAppBauen(spalte);
    eigeneBauen(spalte);
    spalte->addStretch();
}

void ModiEinstellungen::jeAppBauen(QVBoxLayout* spalte)
{
    auto* jeApp = new QGroupBox(QStringLiteral("Modus je App"));
    auto* appGruppe = new QVBoxLayout(jeApp);
    // The keys of this desktop (sway and Plasma have others than X11).
    const Tastenbeschriftung& tasten = m_tasten;
    // A copy, because m_tasten is const. The name stands inside brackets in the middle of a
    // sentence, so the adjective loses its capital: "Rechte …" becomes "rechte …". Other names
    // keep theirs.
    QString umschreiben = tasten.appHalten;
    if (umschreiben.startsWith(QStringLiteral("Rechte ")))
        umschreiben[0] = u'r';
    QString polnisch = tasten.polnischHalten;
    // 7 is the length of " halten" with its leading space, so "X halten" becomes "X". A text
    // without that ending loses nothing, and an empty one makes the whole %3 part of the sentence
    // disappear.
    polnisch.chop(polnisch.endsWith(QStringLiteral(" halten")) ? 7 : 0);
    // All three texts go into one arg() call, which fills them in a single pass; a "%" inside a
    // key name is then not taken for a placeholder.
    appGruppe->addWidget(nebentext(
        QStringLiteral("Die Umschreiben-Taste (%1) und Strg + Alt + R nutzen in diesen Apps den gewählten "
                       "Modus, überall sonst Velo Plus. %2 bleibt immer Velo (1:1), %3die Strg + Alt-Kürzel "
                       "bleiben, wie sie sind.")
            .arg(umschreiben, tasten.velo, polnisch.isEmpty() ? QString() : polnisch + QStringLiteral(" und ")),
        this));
    m_keineApp = nebentext(QStringLiteral("Noch keine App zugeordnet."), this);
    appGruppe->addWidget(m_keineApp);
    // Holds the application rows and nothing else, because zeilenOrdnen takes a position in this
    // layout for a position in the list. That is why the "no application" line sits outside it.
    m_appSpalte = new QVBoxLayout;
    appGruppe->addLayout(m_appSpalte);
    auto* hinzu = new QPushButton(QStringLiteral("App hinzufügen"));
    auto* menue = new QMenu(hinzu);
    // Filled when it opens: the applications running then.
    connect(menue, &QMenu::aboutToShow, this, [this, menue] {
        menue->clear();
        // `a` is captured by copy: the list is gone when the loop ends, but the action runs later.
        // Clearing the menu first deletes the actions of the previous opening.
        for (const AnwendungsEintrag& a : laufendeApps())
            menue->addAction(AppSymbol::icon(a), a.name, this, [this, a] { hinzufuegen(a.id, a.name); });
        menue->addSeparator();
        menue->addAction(QStringLiteral("Andere App wählen…"), this, &ModiEinstellungen::appWaehlen);
    });
    hinzu->setMenu(menue);
    appGruppe->addWidget(hinzu, 0, Qt::AlignLeft);
    spalte->addWidget(jeApp);
}

void ModiEinstellungen::eigeneBauen(QVBoxLayout* spalte)
{
    auto* eigeneGruppe = new QGroupBox(QStringLiteral("Eigene Modi"));
    auto* eigene = new QVBoxLayout(eigeneGruppe);
    eigene->addWidget(nebentext(
        QStringLiteral("Eigene Modi mit eigener Anweisung – z. B. „Kurze Antwort“ oder „Angebotstext“. Sie gelten nur "
                       "auf diesem Computer."),
        this));
    // As with m_appSpalte, only rows may go in here; the limit, the button and the error line are
    // added to the group around it.
    m_eigeneSpalte = new QVBoxLayout;
    eigene->addLayout(m_eigeneSpalte);

    // This line and the m_neu button take turns: zeigen hides one when it shows the other.
    m_grenze = new QWidget;
    auto* grenze = new QHBoxLayout(m_grenze);
    grenze->setContentsMargins(0, 0, 0, 0);
    auto* info = new QLabel;
    info->setPixmap(Symbole::bild(
        QStringLiteral("dialog-information"), palette().color(QPalette::PlaceholderText), 14, devicePixelRatioF()));
    grenze->addWidget(info);
    grenze->addWidget(nebentext(QStringLiteral("Höchstens 8 eigene Modi"), this), 1);
    eigene->addWidget(m_grenze);
    m_neu = new QPushButton(QStringLiteral("Neuer eigener Modus"));
    connect(m_neu, &QPushButton::clicked, this, [this] { bearbeiten(EigenerModus(), true); });
    eigene->addWidget(m_neu, 0, Qt::AlignLeft);

    m_fehlerZeile = new QWidget;
    auto* fehler = new QHBoxLayout(m_fehlerZeile);
    fehler->setContentsMargins(0, 0, 0, 0);
    auto* warnsymbol = new QLabel;
    warnsymbol->setPixmap(
        Symbole::bild(QStringLiteral("dialog-warning"), Beschriftungen::warnfarbe, 14, devicePixelRatioF()));
    fehler->addWidget(warnsymbol);
    m_fehlerText = warnzeile({});
    fehler->addWidget(m_fehlerText, 1);
    m_nochmalLesen = new QPushButton(QStringLiteral("Noch einmal lesen"));
    connect(m_nochmalLesen, &QPushButton::clicked, this, [this] {
        // Stays disabled until eigeneLaden has its answer, so that repeated clicks cannot start
        // several reads at once.
        m_nochmalLesen->setEnabled(false);
        eigeneLaden(this);
    });
    fehler->addWidget(m_nochmalLesen);
    eigene->addWidget(m_fehlerZeile);
    spalte->addWidget(eigeneGruppe);
}

// Makes the row but leaves the picker empty: zeigen fills it and selects the mode. zeigen finds
// the parts again by type and object name, so "name" has to stay the same in both places, and the
// row may hold only one combo box.
QWidget* ModiEinstellungen::appZeile(const AppModusZuordnung& z)
{
    auto* zeile = new QWidget;
    auto* layout = new QHBoxLayout(zeile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppSymbol(m_desktop, z.appId));
    auto* name = new QLabel(z.appName);
    name->setObjectName(QStringLiteral("name"));
    // The name comes from outside the program; as plain text, characters such as "<" show as they
    // are instead of being read as markup.
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name, 1);
    auto* wahl = new QComboBox;
    wahl->setFixedWidth(230);
    name->setBuddy(wahl);
    // The handlers keep the id by value, because `z` belongs to a list that is replaced on later
    // edits.
    const QUuid id = z.id;
    connect(wahl, &QComboBox::activated, this, [this, wahl, id] { modusSetzen(id, wahl->currentData().toString()); });
    layout->addWidget(wahl);
    auto* weg = new QToolButton;
    weg->setAutoRaise(true);
    weg->setIcon(Symbole::icon(QStringLiteral("list-remove"), palette().color(QPalette::WindowText)));
    weg->setToolTip(QStringLiteral("Zuordnung entfernen"));
    weg->setAccessibleName(QStringLiteral("Zuordnung für ") + z.appName + QStringLiteral(" entfernen"));
    connect(weg, &QToolButton::clicked, this, [this, id] { entfernen(id); });
    layout->addWidget(weg);
    return zeile;
}

// Both texts stay empty here, since zeigen writes them on each update and an edited mode keeps its
// row. The row's two buttons differ in type: zeigen finds the edit button as its only QPushButton
// and the other one by the name "loeschen".
QWidget* ModiEinstellungen::eigeneZeile(const EigenerModus& m)
{
    auto* zeile = new QWidget;
    auto* layout = new QHBoxLayout(zeile);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texte = new QVBoxLayout;
    texte->setSpacing(2);
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText);
    QFont fett = name->font();
    fett.setBold(true);
    name->setFont(fett);
    texte->addWidget(name);
    QLabel* anweisung = nebentext(QString(), this, 2);
    anweisung->setObjectName(QStringLiteral("anweisung"));
    texte->addWidget(anweisung);
    layout->addLayout(texte, 1);
    const QUuid id = m.id;
    // The mode as it is when the button is pressed, not as it was when the row was made.
    const auto jetzt = [this, id]() -> std::optional<EigenerModus> {
        for (const EigenerModus& e : std::as_const(m_eigene))
            if (e.id == id)
                return e;
        return std::nullopt;
    };
    auto* bearbeitenKnopf = new QPushButton(QStringLiteral("Bearbeiten"));
    connect(bearbeitenKnopf, &QPushButton::clicked, this, [this, jetzt] {
        if (const auto modus = jetzt())
            bearbeiten(*modus, false);
    });
    layout->addWidget(bearbeitenKnopf);
    auto* weg = new QToolButton;
    weg->setObjectName(QStringLiteral("loeschen"));
    weg->setAutoRaise(true);
    weg->setIcon(Symbole::icon(QStringLiteral("user-trash"), palette().color(QPalette::WindowText)));
    weg->setToolTip(QStringLiteral("Eigenen Modus löschen"));
    connect(weg, &QToolButton::clicked, this, [this, jetzt] {
        if (const auto modus = jetzt())
            loeschen(*modus);
    });
    layout->addWidget(weg);
    return zeile;
}

namespace {

// Puts the rows for `ids` into `spalte` in that order, making the missing ones and deleting
// (later: one of them may hold the button whose click led here) those of entries gone.
void zeilenOrdnen(QVBoxLayout* spalte, QHash<QUuid, QWidget*>& zeilen, const QList<QUuid>& ids,
    const std::function<QWidget*(qsizetype)>& machen)
{
    // Rows of entries that are gone leave the layout first, so that positions in the second pass
    // count only rows that stay. They are hidden at once, as the deferred deletion would otherwise
    // leave them visible for a moment.
    for (auto it = zeilen.begin(); it != zeilen.end();) {
        if (!ids.contains(it.key())) {
            spalte->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
            it = zeilen.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // For a new id the lookup inserts a null pointer, which is then filled through the
        // reference. `machen` must therefore not add to this hash, or the reference would become
        // invalid.
        QWidget*& zeile = zeilen[ids[i]];
        if (!zeile)
            zeile = machen(i);
        // After step i the positions 0 to i are right. With A, B, C in the layout and C, A, B
        // wanted, C moves from 2 to 0, and A and B are then already in place. A new row has index
        // -1 and is inserted the same way.
        if (spalte->indexOf(zeile) != i) {
            spalte->removeWidget(zeile);
            spalte->insertWidget(int(i), zeile);
        }
        // At once, not when the layout gets round to it.
        zeile->show();
    }
}

} // namespace

// Works from the members alone and can be called at any time after aufbauen. Existing rows are
// kept and updated, so a redraw does not replace the widget the user is working with.
void ModiEinstellungen::zeigen()
{
    QList<QUuid> appIds;
    for (const AppModusZuordnung& z : std::as_const(m_zuordnungen))
        appIds << z.id;
    zeilenOrdnen(m_appSpalte, m_appZeilen, appIds, [this](qsizetype i) { return appZeile(m_zuordnungen[i]); });
    m_keineApp->setVisible(m_zuordnungen.isEmpty());
    const auto eintraege = modusEintraege(m_eigene);
    for (const AppModusZuordnung& z : std::as_const(m_zuordnungen)) {
        QWidget* zeile = m_appZeilen.value(z.id);
        if (auto* name = zeile->findChild<QLabel*>(QStringLiteral("name")); name->text() != z.appName)
            name->setText(z.appName);
        auto* wahl = zeile->findChild<QComboBox*>();
        // The entries follow the custom modes; filling them anew must not count as a choice.
        const QSignalBlocker still(wahl);
        // The picker is refilled only when an entry differs, for instance when a renamed mode has
        // the same data but another label. Dividers have empty data and are compared without their
        // label.
        bool gleich = wahl->count() == eintraege.size();
        for (int i = 0; gleich && i < wahl->count(); ++i)
            gleich = wahl->itemData(i).toString() == eintraege[i].second
                && (eintraege[i].second.isEmpty() || wahl->itemText(i) == eintraege[i].first);
        if (!gleich) {
            wahl->clear();
            for (const auto& [titel, modus] : eintraege) {
                if (modus.isEmpty())
                    wahl->insertSeparator(wahl->count());
                else
                    wahl->addItem(titel, modus);
            }
        }
        // findData gives -1 for a mode text that has no entry; the picker then shows no choice,
        // and the stored text stays untouched.
        wahl->setCurrentIndex(wahl->findData(angezeigterModus(z.modus, m_eigene)));
    }

    QList<QUuid> modusIds;
    for (const EigenerModus& m : std::as_const(m_eigene))
        modusIds << m.id;
    zeilenOrdnen(m_eigeneSpalte, m_eigeneZeilen, modusIds, [this](qsizetype i) { return eigeneZeile(m_eigene[i]); });
    for (const EigenerModus& m : std::as_const(m_eigene)) {
        QWidget* zeile = m_eigeneZeilen.value(m.id);
        zeile->findChild<QLabel*>(QStringLiteral("name"))->setText(m.name);
        zeile->findChild<QLabel*>(QStringLiteral("anweisung"))->setText(m.anweisung);
        zeile->findChild<QToolButton*>(QStringLiteral("loeschen"))
            ->setAccessibleName(m.name + QStringLiteral(" löschen"));
    }
    // Changes only to the list as it is stored: after its load, and not after a failed one.
    const bool aenderbar = m_geladen && m_eigeneModi.vollstaendig();
    // Saving hands the store the whole list, so an edit based on a partly read one could drop the
    // modes that are missing from it.
    for (QWidget* zeile : std::as_const(m_eigeneZeilen)) {
        zeile->findChild<QToolButton*>(QStringLiteral("loeschen"))->setEnabled(aenderbar);
        zeile->findChild<QPushButton*>()->setEnabled(aenderbar);
    }
    // The notice in eigeneBauen spells out its number, so it has to be changed together with
    // maxAnzahl.
    const bool voll = m_eigene.size() >= EigenerModus::maxAnzahl;
    m_grenze->setVisible(voll);
    m_neu->setVisible(!voll);
    m_neu->setEnabled(aenderbar);
    m_fehlerZeile->setVisible(m_fehler.has_value());
    // Reading again helps only after a failed read. When just a save failed and the list is
    // complete, the error shows without this button.
    m_nochmalLesen->setVisible(m_geladen && !m_eigeneModi.vollstaendig());
    if (m_fehler)
        m_fehlerText->setText(*m_fehler);
    Q_EMIT neuGezeigt();
}
