#include "ModiEinstellungen.h"

#include "Symbole.h"
#include "core/Mode.h"
#include "core/Text.h"
#include "modes/AppModus.h"
#include "modes/AppModusRegeln.h"
#include "modes/EigeneModi.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/DefaultsStore.h"
#include "platform/Desktop.h"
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

namespace {

const QColor orange(255, 149, 0);
const QString schluesselbundGesperrt
    = QStringLiteral("Der Schlüsselbund ist gesperrt – bitte entsperren und noch einmal versuchen.");

QLabel* nebentext(const QString& text, const QWidget* fuer, int zeilen = 0)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, fuer->palette().color(QPalette::PlaceholderText));
    label->setPalette(p);
    if (zeilen > 0)
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * zeilen + 2);
    return label;
}

QLabel* warnzeile(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, orange);
    label->setPalette(p);
    return label;
}

QString eigenerText(const QUuid& id)
{
    return QStringLiteral("eigen:") + Text::uuidText(id);
}

QIcon symbolIcon(const AnwendungsEintrag& eintrag)
{
    if (eintrag.symbol.isEmpty())
        return {};
    if (QFileInfo(eintrag.symbol).isAbsolute())
        return QIcon(eintrag.symbol);
    return QIcon::fromTheme(eintrag.symbol);
}

} // namespace

// ---- AppSymbol

AppSymbol::AppSymbol(const Desktop& desktop, const QString& appId, QWidget* parent)
    : QLabel(parent)
{
    setFixedSize(20, 20);
    QPixmap bild;
    if (const auto eintrag = desktop.anwendung(appId))
        bild = symbolIcon(*eintrag).pixmap(20, 20);
    m_gefunden = !bild.isNull();
    if (!m_gefunden)
        bild = Symbole::bild(
            QStringLiteral("app.dashed"), palette().color(QPalette::PlaceholderText), 20, devicePixelRatioF());
    setPixmap(bild);
}

// ---- EigenerModusEditor

EigenerModusEditor::EigenerModusEditor(EigenerModus modus, bool istNeu, QWidget* parent)
    : QDialog(parent)
    , m_modus(std::move(modus))
    , m_name(new QLineEdit)
    , m_anweisung(new QPlainTextEdit)
    , m_hinweis(warnzeile({}))
    , m_sichern(new QPushButton(QStringLiteral("Sichern")))
{
    const QString titel = istNeu ? QStringLiteral("Neuer eigener Modus") : QStringLiteral("Eigener Modus");
    setWindowTitle(titel);
    setFixedWidth(460);
    auto* spalte = new QVBoxLayout(this);
    spalte->setSpacing(12);
    spalte->setContentsMargins(20, 20, 20, 20);
    auto* kopf = new QLabel(titel);
    QFont fett = kopf->font();
    fett.setBold(true);
    kopf->setFont(fett);
    spalte->addWidget(kopf);

    auto* zeile = new QHBoxLayout;
    m_name->setPlaceholderText(QStringLiteral("Name (höchstens 10 Zeichen)"));
    m_name->setAccessibleName(QStringLiteral("Name (höchstens 10 Zeichen)"));
    m_name->setText(m_modus.name);
    zeile->addWidget(m_name, 1);
    auto* vorlagen = new QPushButton(QStringLiteral("Vorlage einsetzen"));
    auto* menue = new QMenu(vorlagen);
    for (const EigeneModi::Vorlage& v : EigeneModi::vorlagen()) {
        const EigenerModus vorlage = v.modus;
        menue->addAction(v.titel, this, [this, vorlage] { vorlageEinsetzen(vorlage); });
    }
    vorlagen->setMenu(menue);
    zeile->addWidget(vorlagen);
    spalte->addLayout(zeile);

    const QString frage = QStringLiteral("Anweisung – was soll aus dem Diktat werden?");
    spalte->addWidget(nebentext(frage, this));
    m_anweisung->setPlainText(m_modus.anweisung);
    m_anweisung->setMinimumHeight(120);
    m_anweisung->setAccessibleName(frage);
    m_anweisung->setTabChangesFocus(true);
    spalte->addWidget(m_anweisung);
    spalte->addWidget(m_hinweis);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch();
    auto* abbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    knoepfe->addWidget(abbrechen);
    knoepfe->addWidget(m_sichern);
    m_sichern->setDefault(true);
    spalte->addLayout(knoepfe);
    connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_sichern, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_modus.name = text;
        pruefen();
    });
    connect(m_anweisung, &QPlainTextEdit::textChanged, this, [this] {
        m_modus.anweisung = m_anweisung->toPlainText();
        pruefen();
    });
    pruefen();
}

void EigenerModusEditor::vorlageEinsetzen(const EigenerModus& vorlage)
{
    const QUuid id = m_modus.id;
    m_modus = vorlage;
    m_modus.id = id;
    m_name->setText(m_modus.name);
    m_anweisung->setPlainText(m_modus.anweisung);
    pruefen();
}

void EigenerModusEditor::pruefen()
{
    const std::optional<QString> hinweis = m_modus.sichernHinweis();
    m_hinweis->setText(hinweis.value_or(QString()));
    m_hinweis->setVisible(hinweis.has_value());
    m_sichern->setEnabled(!hinweis);
}

EigenerModus EigenerModusEditor::ergebnis() const
{
    EigenerModus fertig = m_modus;
    fertig.name = fertig.name.trimmed();
    fertig.anweisung = fertig.anweisung.trimmed();
    return fertig;
}

// ---- ModiEinstellungen

ModiEinstellungen::ModiEinstellungen(Desktop& desktop, DefaultsStore& defaults, EigeneModiSpeicher& eigeneModi,
    Tastenbeschriftung tasten, QWidget* parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_defaults(defaults)
    , m_eigeneModi(eigeneModi)
    , m_tasten(std::move(tasten))
    , m_zuordnungen(AppModus::zuordnungen(m_defaults))
    , m_eigene(eigeneModi.bekannte())
{
    setMinimumSize(520, 440);
    m_aussen = new QVBoxLayout(this);
    m_aussen->setContentsMargins(0, 0, 0, 0);
    neuAufbauen();
    // The keyring is asked away from this thread; the list shows once it answers.
    eigeneLaden(this);
    // Assignments edited elsewhere (the settings file by hand) show here too.
    connect(&m_defaults, &DefaultsStore::changed, this, [this] {
        if (const auto gespeichert = AppModus::zuordnungen(m_defaults); gespeichert != m_zuordnungen) {
            m_zuordnungen = gespeichert;
            neuAufbauen();
        }
    });
}

QCoro::Task<> ModiEinstellungen::eigeneLaden(QPointer<ModiEinstellungen> tab)
{
    co_await tab->m_eigeneModi.vorladen();
    if (!tab)
        co_return;
    tab->m_eigene = tab->m_eigeneModi.bekannte();
    if (tab->m_eigeneModi.gesperrt())
        tab->m_fehler = schluesselbundGesperrt;
    tab->m_geladen = true;
    tab->neuAufbauen();
}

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
    QCollator vergleich;
    vergleich.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(apps.begin(), apps.end(),
        [&](const AnwendungsEintrag& a, const AnwendungsEintrag& b) { return vergleich.compare(a.name, b.name) < 0; });
    return apps;
}

void ModiEinstellungen::hinzufuegen(const QString& appId, const QString& name)
{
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

void ModiEinstellungen::zuordnungenSpeichern()
{
    AppModus::speichern(m_defaults, m_zuordnungen);
    // A rebuild would delete the control whose signal led here: after it has returned.
    QMetaObject::invokeMethod(this, &ModiEinstellungen::neuAufbauen, Qt::QueuedConnection);
}

QCoro::Task<> ModiEinstellungen::sichern(EigenerModus modus)
{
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
        m_fehler = m_eigeneModi.gesperrt() ? schluesselbundGesperrt
                                           : QStringLiteral("Konnte den eigenen Modus nicht speichern.");
    }
    neuAufbauen();
}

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
        AppModus::speichern(m_defaults, m_zuordnungen);
        m_fehler.reset();
    } else {
        // After a locked keyring this is what it holds now.
        m_eigene = m_eigeneModi.bekannte();
        m_fehler = m_eigeneModi.gesperrt() ? schluesselbundGesperrt
                                           : QStringLiteral("Konnte den eigenen Modus nicht löschen.");
    }
    neuAufbauen();
}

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
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Andere App wählen…"));
    auto* spalte = new QVBoxLayout(dialog);
    auto* liste = new QListWidget;
    liste->setAccessibleName(QStringLiteral("Programme"));
    QList<AnwendungsEintrag> apps = m_desktop.installierteAnwendungen();
    QCollator vergleich;
    vergleich.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(
        apps.begin(), apps.end(), [&](const auto& a, const auto& b) { return vergleich.compare(a.name, b.name) < 0; });
    for (const AnwendungsEintrag& a : apps) {
        auto* eintrag = new QListWidgetItem(symbolIcon(a), a.name, liste);
        eintrag->setData(Qt::UserRole, a.id);
    }
    spalte->addWidget(liste);
    auto* knoepfe = new QDialogButtonBox;
    auto* zuordnen = knoepfe->addButton(QStringLiteral("Zuordnen"), QDialogButtonBox::AcceptRole);
    knoepfe->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    zuordnen->setEnabled(false);
    spalte->addWidget(knoepfe);
    connect(liste, &QListWidget::currentItemChanged, zuordnen,
        [zuordnen](QListWidgetItem* aktuell) { zuordnen->setEnabled(aktuell); });
    connect(liste, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, liste] {
        if (const QListWidgetItem* gewaehlt = liste->currentItem())
            hinzufuegen(gewaehlt->data(Qt::UserRole).toString(), gewaehlt->text());
    });
    dialog->resize(420, 480);
    dialog->open();
}

void ModiEinstellungen::neuAufbauen()
{
    if (m_inhalt) {
        m_inhalt->hide();
        m_inhalt->deleteLater();
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_inhalt = scroll;
    m_aussen->addWidget(scroll);
    auto* innen = new QWidget;
    scroll->setWidget(innen);
    auto* spalte = new QVBoxLayout(innen);
    spalte->setSpacing(12);

    // Per application
    auto* jeApp = new QGroupBox(QStringLiteral("Modus je App"));
    auto* appSpalte = new QVBoxLayout(jeApp);
    // The keys of this desktop (sway and Plasma have others than X11).
    const Tastenbeschriftung& tasten = m_tasten;
    QString umschreiben = tasten.appHalten;
    if (umschreiben.startsWith(QStringLiteral("Rechte ")))
        umschreiben[0] = u'r';
    QString polnisch = tasten.polnischHalten;
    polnisch.chop(polnisch.endsWith(QStringLiteral(" halten")) ? 7 : 0);
    appSpalte->addWidget(nebentext(
        QStringLiteral("Die Umschreiben-Taste (%1) und Strg + Alt + R nutzen in diesen Apps den gewählten "
                       "Modus, überall sonst Velo Plus. %2 bleibt immer Velo (1:1), %3die Strg + Alt-Kürzel "
                       "bleiben, wie sie sind.")
            .arg(umschreiben, tasten.velo, polnisch.isEmpty() ? QString() : polnisch + QStringLiteral(" und ")),
        this));
    if (m_zuordnungen.isEmpty())
        appSpalte->addWidget(nebentext(QStringLiteral("Noch keine App zugeordnet."), this));
    const auto eintraege = modusEintraege(m_eigene);
    for (const AppModusZuordnung& z : std::as_const(m_zuordnungen)) {
        auto* zeile = new QHBoxLayout;
        zeile->addWidget(new AppSymbol(m_desktop, z.appId));
        auto* name = new QLabel(z.appName);
        name->setTextFormat(Qt::PlainText);
        zeile->addWidget(name, 1);
        auto* wahl = new QComboBox;
        wahl->setFixedWidth(230);
        for (const auto& [titel, modus] : eintraege) {
            if (modus.isEmpty())
                wahl->insertSeparator(wahl->count());
            else
                wahl->addItem(titel, modus);
        }
        wahl->setCurrentIndex(wahl->findData(angezeigterModus(z.modus, m_eigene)));
        name->setBuddy(wahl);
        const QUuid id = z.id;
        connect(
            wahl, &QComboBox::activated, this, [this, wahl, id] { modusSetzen(id, wahl->currentData().toString()); });
        zeile->addWidget(wahl);
        auto* weg = new QToolButton;
        weg->setAutoRaise(true);
        weg->setIcon(Symbole::icon(QStringLiteral("minus.circle"), palette().color(QPalette::WindowText)));
        weg->setToolTip(QStringLiteral("Zuordnung entfernen"));
        weg->setAccessibleName(QStringLiteral("Zuordnung für ") + z.appName + QStringLiteral(" entfernen"));
        connect(weg, &QToolButton::clicked, this, [this, id] { entfernen(id); });
        zeile->addWidget(weg);
        appSpalte->addLayout(zeile);
    }
    auto* hinzu = new QPushButton(QStringLiteral("App hinzufügen"));
    auto* menue = new QMenu(hinzu);
    // Filled when it opens: the applications running then.
    connect(menue, &QMenu::aboutToShow, this, [this, menue] {
        menue->clear();
        for (const AnwendungsEintrag& a : laufendeApps())
            menue->addAction(symbolIcon(a), a.name, this, [this, a] { hinzufuegen(a.id, a.name); });
        menue->addSeparator();
        menue->addAction(QStringLiteral("Andere App wählen…"), this, &ModiEinstellungen::appWaehlen);
    });
    hinzu->setMenu(menue);
    appSpalte->addWidget(hinzu, 0, Qt::AlignLeft);
    spalte->addWidget(jeApp);

    // Own modes
    auto* eigeneGruppe = new QGroupBox(QStringLiteral("Eigene Modi"));
    auto* eigeneSpalte = new QVBoxLayout(eigeneGruppe);
    eigeneSpalte->addWidget(nebentext(
        QStringLiteral("Eigene Modi mit eigener Anweisung – z. B. „Kurze Antwort“ oder „Angebotstext“. Sie gelten nur "
                       "auf diesem Computer."),
        this));
    for (const EigenerModus& m : std::as_const(m_eigene)) {
        auto* zeile = new QHBoxLayout;
        auto* texte = new QVBoxLayout;
        texte->setSpacing(2);
        auto* name = new QLabel(m.name);
        name->setTextFormat(Qt::PlainText);
        QFont fett = name->font();
        fett.setBold(true);
        name->setFont(fett);
        texte->addWidget(name);
        texte->addWidget(nebentext(m.anweisung, this, 2));
        zeile->addLayout(texte, 1);
        auto* bearbeitenKnopf = new QPushButton(QStringLiteral("Bearbeiten"));
        connect(bearbeitenKnopf, &QPushButton::clicked, this, [this, m] { bearbeiten(m, false); });
        zeile->addWidget(bearbeitenKnopf);
        auto* weg = new QToolButton;
        weg->setAutoRaise(true);
        weg->setIcon(Symbole::icon(QStringLiteral("trash"), palette().color(QPalette::WindowText)));
        weg->setToolTip(QStringLiteral("Eigenen Modus löschen"));
        weg->setAccessibleName(m.name + QStringLiteral(" löschen"));
        connect(weg, &QToolButton::clicked, this, [this, m] { loeschen(m); });
        zeile->addWidget(weg);
        eigeneSpalte->addLayout(zeile);
    }
    if (m_eigene.size() >= EigenerModus::maxAnzahl) {
        auto* grenze = new QHBoxLayout;
        auto* symbol = new QLabel;
        symbol->setPixmap(Symbole::bild(
            QStringLiteral("info.circle"), palette().color(QPalette::PlaceholderText), 14, devicePixelRatioF()));
        grenze->addWidget(symbol);
        grenze->addWidget(nebentext(QStringLiteral("Höchstens 8 eigene Modi"), this), 1);
        eigeneSpalte->addLayout(grenze);
    } else {
        auto* neu = new QPushButton(QStringLiteral("Neuer eigener Modus"));
        connect(neu, &QPushButton::clicked, this, [this] { bearbeiten(EigenerModus(), true); });
        eigeneSpalte->addWidget(neu, 0, Qt::AlignLeft);
    }
    if (m_fehler) {
        auto* fehlerZeile = new QHBoxLayout;
        auto* symbol = new QLabel;
        symbol->setPixmap(
            Symbole::bild(QStringLiteral("exclamationmark.triangle.fill"), orange, 14, devicePixelRatioF()));
        fehlerZeile->addWidget(symbol);
        fehlerZeile->addWidget(warnzeile(*m_fehler), 1);
        eigeneSpalte->addLayout(fehlerZeile);
    }
    spalte->addWidget(eigeneGruppe);
    spalte->addStretch();
    Q_EMIT neuGezeigt();
}
