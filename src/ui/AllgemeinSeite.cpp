/*
 * Builds the general settings page and keeps it in step with the stored settings. The constructor
 * builds the sections once, then fills them through anzeigen(), which runs again when the settings
 * store or one of five AppSettings signals reports a change. Input goes the other way: the
 * handlers of the controls write to AppSettings or straight to the store. Since the same widgets
 * serve as input and display, anzeigen() blocks the signals of those whose handlers would
 * otherwise store the value being shown.
 */
#include "AllgemeinSeite.h"

#include "AdressFeld.h"
#include "Beschriftungen.h"
#include "SchluesselZeile.h"
#include "Symbole.h"
#include "core/AppSettings.h"
#include "core/Erkennung.h"
#include "core/Http.h"
#include "core/Schluesselbund.h"
#include "platform/EinstellungsSpeicher.h"
#include "platform/Tastenbeschriftung.h"
#include "vocabulary/WortlistenSync.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Makes a titled box with a column inside and puts it at the end of `in`. The box is returned
// rather than its column; spalteVon() gets from one to the other.
QGroupBox* sektion(const QString& titel, QVBoxLayout* in)
{
    auto* gruppe = new QGroupBox(titel);
    auto* spalte = new QVBoxLayout(gruppe);
    spalte->setSpacing(8);
    in->addWidget(gruppe);
    return gruppe;
}

// The cast holds only for boxes from sektion(), which always gives them a QVBoxLayout.
QVBoxLayout* spalteVon(QGroupBox* gruppe)
{
    return static_cast<QVBoxLayout*>(gruppe->layout());
}

// The engines in the picker's order, with their labels on this system.
const QList<std::pair<QString, QString>>& engines()
{
    // The position in this list is also the button's id in m_engine: transkriptionBauen() turns
    // the id back into an engine, and anzeigen() looks for the position of the stored one.
    // Reordering the entries is therefore enough to reorder the picker.
    static const QList<std::pair<QString, QString>> liste {
        {erkennungsId(VeloErkennung::lokal), QStringLiteral("Auf diesem Computer – gratis & offline")},
        {erkennungsId(VeloErkennung::openai), QStringLiteral("OpenAI – beste Eigennamen")},
        {erkennungsId(VeloErkennung::live), QStringLiteral("Velo Live – gratis & sofort")},
    };
    return liste;
}

// The stored value travels as the item's data and only the title is visible, so a title can be
// reworded without touching what is in the settings.
QComboBox* auswahl(const QString& name, const QList<std::pair<QString, QString>>& eintraege)
{
    auto* box = new QComboBox;
    box->setAccessibleName(name);
    for (const auto& [wert, titel] : eintraege)
        box->addItem(titel, wert);
    return box;
}

void auswaehlen(QComboBox* box, const QString& wert)
{
    // A stored value that is not in the list gives index -1: the box shows no choice, and the
    // setting keeps its value.
    const QSignalBlocker still(box);
    box->setCurrentIndex(box->findData(wert));
}

} // namespace

// The lambda holds `sync` by reference. That works because the connection ends with either side:
// no signal can come from a destroyed `sync`, and `this` as context ends it with the page.
void AllgemeinSeite::syncFolgen(const WortlistenSync& sync)
{
    const auto zeigen = [this, &sync] {
        m_syncHinweis->setText(sync.hinweis());
        m_syncHinweis->setAccessibleName(sync.hinweis());
        m_syncHinweis->setVisible(!sync.hinweis().isEmpty());
    };
    connect(&sync, &WortlistenSync::hinweisChanged, this, zeigen);
    // The signal tells only of later changes, so the present hint is shown once by hand.
    zeigen();
}

AllgemeinSeite::AllgemeinSeite(AppSettings& settings, EinstellungsSpeicher& speicher,
    const Schluesselbund& schluesselbund, Tastenbeschriftung tasten, Modelle modelle, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_speicher(speicher)
    , m_schluesselbund(schluesselbund)
    , m_tasten(std::move(tasten))
    , m_modelle(std::move(modelle))
{
    setMinimumSize(520, 440);
    // The order matters: anzeigen() uses the widget pointers that aufbauen() sets, and the signals
    // are connected only once the widgets exist and are filled.
    aufbauen();
    anzeigen();
    connect(&m_speicher, &EinstellungsSpeicher::changed, this, &AllgemeinSeite::anzeigen);
    // One loop can serve these signals because they share a type. The key flags decide the key
    // rows and the offer to switch to OpenAI; engine and language decide the hints and the warning
    // about a missing model.
    for (auto signal : {&AppSettings::hasOpenAIKeyChanged, &AppSettings::hasClaudeKeyChanged,
             &AppSettings::hasGeminiKeyChanged, &AppSettings::sttEngineChanged, &AppSettings::languageChanged})
        connect(&m_settings, signal, this, &AllgemeinSeite::anzeigen);
}

// Live and OpenAI have their own texts; any other engine id, even one veloErkennung() does not
// know, gets the text for local recognition. The folder is not mentioned for OpenAI.
QString AllgemeinSeite::engineHinweis(const QString& engine, const QString& modellOrdner)
{
    const std::optional<VeloErkennung> erkennung = veloErkennung(engine);
    if (erkennung == VeloErkennung::live)
        return QStringLiteral("NEU: Transkribiert live, WÄHREND du sprichst (auf diesem Computer, mit dem "
                              "PocketSphinx-Sprachmodell aus %1). Beim Loslassen steht der Text sofort – kostenlos, "
                              "offline, Vokabular wird "
                              "berücksichtigt. Beim ersten Mal wird einmalig das Sprachmodell geladen.")
            .arg(modellOrdner);
    if (erkennung == VeloErkennung::openai)
        return QStringLiteral("Schickt die Aufnahme an OpenAI (~½ Cent/Min, braucht den OpenAI-Key). Beste Erkennung "
                              "von Eigennamen.");
    return QStringLiteral("Läuft lokal auf diesem Computer, kostenlos – das Audio verlässt den Computer nicht. Das "
                          "PocketSphinx-Sprachmodell liegt in %1.")
        .arg(modellOrdner);
}

// Only "de" and "en" have names here; another code appears as it is, so "fr" gives "Für fr gibt es
// …". Name and folder go into one arg() call, which fills both places at once: a "%2" within the
// name would not be replaced.
QString AllgemeinSeite::keinModellText(const QString& sprache, const QString& modellOrdner)
{
    const QString name = sprache == QStringLiteral("de") ? QStringLiteral("Deutsch")
        : sprache == QStringLiteral("en")                ? QStringLiteral("Englisch")
                                                         : sprache;
    return QStringLiteral("Für %1 gibt es auf diesem Computer kein Sprachmodell – so erkennt diese Engine nichts. Ein "
                          "Modell gehört in den Ordner %2.")
        .arg(name, modellOrdner);
}

// The list has six to eight rows: two for holding a key and four fixed ones, plus Polish by
// holding when that key has a label, plus rewriting while its setting is on.
QList<std::pair<QString, QString>> AllgemeinSeite::kuerzel(const Tastenbeschriftung& tasten, bool auswahlUmschreiben)
{
    QList<std::pair<QString, QString>> zeilen {
        {tasten.veloHalten, QStringLiteral("Velo (sofort)")},
        {tasten.appHalten, QStringLiteral("Velo Plus (Rewrite)")},
    };
    if (!tasten.polnischHalten.isEmpty())
        zeilen.append({tasten.polnischHalten, QStringLiteral("Polnisch")});
    zeilen << QList<std::pair<QString, QString>> {
        {QStringLiteral("Strg + Alt + A (Tap)"), QStringLiteral("Aufmaß")},
        {QStringLiteral("Strg + Alt + E (Tap)"), QStringLiteral("Emoji Mode")},
        {QStringLiteral("Strg + Alt + P (Tap)"), QStringLiteral("Polnisch")},
        {QStringLiteral("Strg + Alt + S"), QStringLiteral("Markierung vorlesen")},
    };
    if (auswahlUmschreiben)
        zeilen.append({QStringLiteral("Strg + Alt + R (Tap)"), QStringLiteral("Markierung umschreiben")});
    return zeilen;
}

// The box starts unchecked; anzeigen() gives it the stored value later, with signals blocked. A
// click is written to the store under `key`, without passing through a setter of AppSettings. The
// hint is also set as the accessible description, since the label below the box is not tied to it
// for a screen reader.
QCheckBox* AllgemeinSeite::schalter(const QString& text, QLatin1StringView key, QVBoxLayout* in, const QString& hinweis)
{
    auto* box = new QCheckBox(text);
    in->addWidget(box);
    if (!hinweis.isEmpty()) {
        auto* label = Beschriftungen::kleintext(hinweis, this);
        // Indented so that the hint stands under the text of the box, not under its tick.
        label->setContentsMargins(24, 0, 0, 0);
        box->setAccessibleDescription(hinweis);
        in->addWidget(label);
    }
    // The handler runs long after this call, so it keeps a string of its own instead of a view of
    // characters owned elsewhere.
    const QString schluessel(key);
    connect(box, &QCheckBox::toggled, this, [this, schluessel](bool an) {
        if (!m_speicher.setzen(schluessel, an))
            anzeigen(); // not stored: show what is
    });
    return box;
}

void AllgemeinSeite::aufbauen()
{
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Lets the content take the width of the scroll area, so the wrapped texts follow the window's
    // size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    aussen->addWidget(scroll);
    auto* inhalt = new QWidget;
    scroll->setWidget(inhalt);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setSpacing(12);
    schluesselBauen(spalte);
    transkriptionBauen(spalte);
    modelleBauen(spalte);
    vokabularBauen(spalte);
    verhaltenBauen(spalte);

    // Shortcuts
    auto* kuerzelGruppe = sektion(QStringLiteral("Shortcuts"), spalte);
    m_kuerzel = new QWidget;
    spalteVon(kuerzelGruppe)->addWidget(m_kuerzel);
    // Left empty here: kuerzelAnzeigen() fills the grid and finds it again through
    // m_kuerzel->layout(), which is why the pointer is not kept.
    new QGridLayout(m_kuerzel);
    // Takes up spare height, so the sections stay together at the top of a tall window.
    spalte->addStretch();
}

void AllgemeinSeite::schluesselBauen(QVBoxLayout* spalte)
{
    // API keys
    auto* schluessel = spalteVon(sektion(QStringLiteral("API-Keys"), spalte));
    m_openAI
        = new SchluesselZeile({QStringLiteral("OpenAI Key"), QStringLiteral("OpenAI Key"),
                                  QStringLiteral("OpenAI-Key hinterlegt"), QStringLiteral("Kein OpenAI-Key"), true},
            QString(SchluesselbundDienst::openai), m_schluesselbund);
    m_claude = new SchluesselZeile(
        {QStringLiteral("Claude Key"), QStringLiteral("Claude Key (optional, für Rewrite)"),
            QStringLiteral("Claude-Key hinterlegt"), QStringLiteral("Kein Claude-Key (Rewrite deaktiviert)"), false},
        QString(SchluesselbundDienst::claude), m_schluesselbund);
    m_gemini = new SchluesselZeile({QStringLiteral("Gemini Key"), QStringLiteral("Gemini Key (optional, für Polnisch)"),
                                       QStringLiteral("Gemini-Key hinterlegt"),
                                       QStringLiteral("Kein Gemini-Key (Polnisch über Claude/OpenAI)"), false},
        QString(SchluesselbundDienst::gemini), m_schluesselbund);
    // A row does not change its own state through these connections: it reports to AppSettings,
    // whose signal for that key leads to anzeigen(), and that calls setHinterlegt() on the row.
    connect(m_openAI, &SchluesselZeile::gespeichert, &m_settings, &AppSettings::setHasOpenAIKey);
    connect(m_claude, &SchluesselZeile::gespeichert, &m_settings, &AppSettings::setHasClaudeKey);
    // The key file does not count here: what was just saved is what the flag says.
    connect(m_gemini, &SchluesselZeile::gespeichert, &m_settings, &AppSettings::setHasGeminiKey);
    for (SchluesselZeile* zeile : {m_openAI, m_claude, m_gemini})
        schluessel->addWidget(zeile);
    m_geminiPolnisch = schalter(
        QStringLiteral("Polnisch mit Gemini 3.8 Flash übersetzen"), SettingsKey::geminiFuerPolnisch, schluessel);
}

void AllgemeinSeite::transkriptionBauen(QVBoxLayout* spalte)
{
    // Recognition
    auto* transkription = spalteVon(sektion(QStringLiteral("Transkription"), spalte));
    auto* engineGruppe = new QGroupBox(QStringLiteral("Engine"));
    engineGruppe->setFlat(true);
    auto* engineSpalte = new QVBoxLayout(engineGruppe);
    m_engine = new QButtonGroup(this);
    for (int i = 0; i < engines().size(); ++i) {
        // "&" would mark a mnemonic.
        auto* knopf = new QRadioButton(QString(engines()[i].second).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The id is the position in engines(), so the handler below can look up the engine without
        // a table of its own.
        m_engine->addButton(knopf, i);
        engineSpalte->addWidget(knopf);
    }
    transkription->addWidget(engineGruppe);
    // Toggled, not clicked: assistive technologies toggle a radio button without a click.
    connect(m_engine, &QButtonGroup::idToggled, this, [this](int id, bool an) {
        // A change of engine toggles two buttons, the old one off and the new one on; only the one
        // switched on names the engine to store.
        if (an)
            m_settings.setSttEngine(engines().value(id).first);
    });
    m_engineHinweis = Beschriftungen::kleintext({}, this);
    transkription->addWidget(m_engineHinweis);
    // Built without text: anzeigen() writes the text when the language has no model and hides the
    // line otherwise.
    m_keinModell = Beschriftungen::warnzeile({});
    transkription->addWidget(m_keinModell);
    // Never switched silently: with OpenAI the audio leaves the computer.
    m_umstellen = new QWidget;
    auto* umstellen = new QHBoxLayout(m_umstellen);
    umstellen->setContentsMargins(0, 0, 0, 0);
    umstellen->addWidget(
        Beschriftungen::kleintext(QStringLiteral("Mit dem OpenAI-Key kann OpenAI deine Diktate erkennen – die Aufnahme "
                                                 "verlässt dann den Computer."),
            this),
        1);
    auto* aufOpenAI = new QPushButton(QStringLiteral("Auf OpenAI umstellen"));
    // Stores the engine just as the radio button would; sttEngineChanged then leads to anzeigen(),
    // which moves the choice and hides this offer.
    connect(aufOpenAI, &QPushButton::clicked, this,
        [this] { m_settings.setSttEngine(erkennungsId(VeloErkennung::openai)); });
    umstellen->addWidget(aufOpenAI);
    transkription->addWidget(m_umstellen);
    m_liveOverlay = schalter(
        QStringLiteral("Live-Text während der Aufnahme einblenden"), SettingsKey::liveOverlay, transkription);
    m_besprechungOpenAI
        = schalter(QStringLiteral("Besprechungen über OpenAI erkennen, wenn diese Sprache auf dem Computer fehlt"),
            SettingsKey::besprechungUeberOpenAI, transkription,
            QStringLiteral("Sonst gibt es ohne Sprachmodell für die Sprache nur die Aufnahme. Die Rückfrage vor der "
                           "Besprechung sagt dann, dass die Aufnahme an OpenAI geht."));
}

void AllgemeinSeite::modelleBauen(QVBoxLayout* spalte)
{
    // Models
    auto* modelle = new QFormLayout;
    auto* modelleGruppe = sektion(QStringLiteral("Modelle"), spalte);
    spalteVon(modelleGruppe)->addLayout(modelle);
    m_whisper = auswahl(QStringLiteral("Whisper-Modell"),
        {{QStringLiteral("gpt-4o-transcribe"), QStringLiteral("gpt-4o-transcribe (beste Qualität)")},
            {QStringLiteral("gpt-4o-mini-transcribe"), QStringLiteral("gpt-4o-mini-transcribe (günstiger)")},
            {QStringLiteral("whisper-1"), QStringLiteral("whisper-1 (legacy)")}});
    m_claudeModell = auswahl(QStringLiteral("Claude-Modell (Rewrite)"),
        {{QStringLiteral("claude-sonnet-4-6"), QStringLiteral("Claude Sonnet 4.6")},
            {QStringLiteral("claude-haiku-4-5-20251001"), QStringLiteral("Claude Haiku 4.5")},
            {QStringLiteral("claude-opus-4-7"), QStringLiteral("Claude Opus 4.7")}});
    m_sprache = auswahl(QStringLiteral("Sprache"),
        {{QStringLiteral("de"), QStringLiteral("Deutsch")}, {QStringLiteral("en"), QStringLiteral("English")}});
    modelle->addRow(QStringLiteral("Whisper-Modell"), m_whisper);
    modelle->addRow(QStringLiteral("Claude-Modell (Rewrite)"), m_claudeModell);
    modelle->addRow(QStringLiteral("Sprache"), m_sprache);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so auswaehlen()
    // cannot set off these three handlers.
    connect(m_whisper, &QComboBox::activated, this,
        [this] { m_settings.setWhisperModel(m_whisper->currentData().toString()); });
    connect(m_claudeModell, &QComboBox::activated, this,
        [this] { m_settings.setClaudeModel(m_claudeModell->currentData().toString()); });
    connect(m_sprache, &QComboBox::activated, this,
        [this] { m_settings.setLanguage(m_sprache->currentData().toString()); });
    // A speech server of the user's own (on this computer or the network) in place of OpenAI.
    m_adresse = new AdressFeld(m_settings, m_speicher, this);
    // The two widgets of m_adresse go to different places: the field into a row of the form, its
    // notes below the form across the full width of the section.
    modelle->addRow(QStringLiteral("Adresse des Transkriptionsdienstes"), m_adresse->zeile());
    spalteVon(modelleGruppe)->addWidget(m_adresse->hinweise());
}

void AllgemeinSeite::vokabularBauen(QVBoxLayout* spalte)
{
    // Vocabulary
    auto* vokabular = spalteVon(sektion(QStringLiteral("Vokabular"), spalte));
    const QString vokabularText = QStringLiteral("Namen & Fachbegriffe, die korrekt erkannt werden sollen "
                                                 "(kommagetrennt). Wird beim Transkribieren als Hinweis mitgeschickt.");
    vokabular->addWidget(Beschriftungen::kleintext(vokabularText, this));
    m_vokabular = new QPlainTextEdit;
    m_vokabular->setMinimumHeight(80);
    m_vokabular->setAccessibleName(QStringLiteral("Vokabular"));
    m_vokabular->setAccessibleDescription(vokabularText);
    // Otherwise Tab would be typed into the text, and keyboard users could not leave the field
    // with it.
    m_vokabular->setTabChangesFocus(true);
    vokabular->addWidget(m_vokabular);
    // textChanged comes with each edit, so the vocabulary is stored while typing, without a button
    // to confirm. The comparison skips a write when the text already matches the settings.
    connect(m_vokabular, &QPlainTextEdit::textChanged, this, [this] {
        if (m_vokabular->toPlainText() != m_settings.vocabulary())
            m_settings.setVocabulary(m_vokabular->toPlainText());
    });
    syncBauen(vokabular);
}

// The folder line only displays. The folder changes through the dialog or the button that ends the
// sync, and both store it in the settings; anzeigen() then brings the path into the line.
void AllgemeinSeite::syncBauen(QVBoxLayout* vokabular)
{
    // The word list on the user's other computers, through a folder a sync tool shares.
    const QString syncTitel = QStringLiteral("Wortliste abgleichen über Ordner (z. B. Nextcloud)");
    vokabular->addWidget(Beschriftungen::kleintext(syncTitel, this));
    m_syncOrdner = new QLineEdit;
    m_syncOrdner->setReadOnly(true);
    m_syncOrdner->setAccessibleName(syncTitel);
    m_syncOrdner->setPlaceholderText(QStringLiteral("Kein Abgleich"));
    auto* waehlen = new QPushButton(QStringLiteral("Ordner wählen…"));
    m_syncAus = new QPushButton(QStringLiteral("Kein Abgleich"));
    auto* syncZeile = new QHBoxLayout;
    syncZeile->addWidget(m_syncOrdner, 1);
    syncZeile->addWidget(waehlen);
    syncZeile->addWidget(m_syncAus);
    vokabular->addLayout(syncZeile);
    vokabular->addWidget(
        Beschriftungen::kleintext(QStringLiteral("Die Wortliste liegt dort als velodikt-wortliste.json. Auf "
                                                 "deinen anderen Computern denselben geteilten Ordner wählen."),
            this));
    m_syncHinweis = new QLabel;
    // The hint is text from the sync object; as plain text, a "<" in a path or message is shown
    // instead of being read as markup.
    m_syncHinweis->setTextFormat(Qt::PlainText);
    m_syncHinweis->setWordWrap(true);
    m_syncHinweis->setVisible(false);
    vokabular->addWidget(m_syncHinweis);
    connect(waehlen, &QPushButton::clicked, this, [this, syncTitel] {
        // Not waited for: the dialog reports when the user has chosen.
        auto* dialog = new QFileDialog(this, syncTitel, m_settings.wortlisteOrdner());
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // No one keeps the pointer, so the dialog deletes itself when it closes; open() returns at
        // once, and a dialog on the stack would be gone before the user had chosen.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Sent only when the user accepts; cancelling leaves the folder as it was.
        connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& ordner) { m_settings.setWortlisteOrdner(ordner); });
        dialog->open();
    });
    // An empty folder stands for no sync; anzeigen() disables this button while it is empty.
    connect(m_syncAus, &QPushButton::clicked, this, [this] { m_settings.setWortlisteOrdner(QString()); });
}

// Two of these switches affect more than their own value: m_autoPaste decides whether
// m_feldwechsel can be used, and m_umschreiben whether the shortcut list has a row for rewriting.
// Both effects are applied in anzeigen(), not here.
void AllgemeinSeite::verhaltenBauen(QVBoxLayout* spalte)
{
    // Behaviour
    auto* verhalten = spalteVon(sektion(QStringLiteral("Verhalten"), spalte));
    m_autoPaste = schalter(
        QStringLiteral("Nach Transkription automatisch einfügen (Strg+V)"), SettingsKey::autoPaste, verhalten);
    m_feldwechsel = schalter(QStringLiteral("Bei App- oder Feldwechsel nur in die Zwischenablage legen"),
        SettingsKey::feldwechselZwischenablage, verhalten,
        QStringLiteral("Wechselst du während der Aufnahme in eine andere App oder ein anderes Feld, fügt Velodikt "
                       "nicht ein, sondern legt den Text in die Zwischenablage (Strg+V)."));
    m_hoertZu = schalter(QStringLiteral("Lila „Hört zu“-Anzeige mit Pegel (Klick beendet die Aufnahme)"),
        SettingsKey::hoertZuAnzeige, verhalten);
    m_umschreiben = schalter(QStringLiteral("Markierten Text mit Strg + Alt + R umschreiben"),
        SettingsKey::auswahlUmschreiben, verhalten,
        QStringLiteral("Text in einer beliebigen App markieren, Strg + Alt + R drücken – die KI schreibt ihn um (wie "
                       "Velo Plus) und ersetzt die Markierung."));
    m_ohneGemini = schalter(QStringLiteral("Ohne Gemini-Key mit der Stimme dieses Computers vorlesen"),
        SettingsKey::vorlesenOhneGemini, verhalten,
        QStringLiteral("Strg + Alt + S liest Markiertes vor. Ohne Gemini-Key oder ohne Verbindung spricht espeak-ng "
                       "auf diesem Computer – verständlich, aber weniger natürlich. Aus: ohne Gemini kein Vorlesen."));
    m_lernen = schalter(QStringLiteral("Wörter aus Korrekturen für die Wortliste vorschlagen"),
        SettingsKey::korrekturenLernen, verhalten,
        QStringLiteral("Korrigierst du kurz nach dem Einfügen ein Wort (z. B. einen Namen), schlägt Velodikt es für "
                       "die Wortliste vor – ein Klick zum Übernehmen. Passwortfelder werden nie gelesen, gespeichert "
                       "wird nur der Vorschlag."));
}

void AllgemeinSeite::kuerzelAnzeigen(bool auswahlUmschreiben)
{
    // anzeigen() runs after each change of a setting, but the rows depend only on this flag, as
    // m_tasten is set once by the constructor. exchange() stores the new value and returns the old
    // one, so equal values end the call before any label is rebuilt.
    if (std::exchange(m_kuerzelMitUmschreiben, auswahlUmschreiben) == auswahlUmschreiben)
        return;
    auto* raster = static_cast<QGridLayout*>(m_kuerzel->layout());
    const auto zeilen = kuerzel(m_tasten, auswahlUmschreiben);
    // takeAt(0) moves the remaining items up, so index 0 is right until it returns null. It hands
    // over the item without deleting the widget, so both have to be deleted; otherwise the old
    // labels would remain visible under the new ones.
    while (QLayoutItem* item = raster->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < zeilen.size(); ++i) {
        auto* taste = new QLabel(zeilen[i].first);
        QFont mono = taste->font();
        // The hint lets Qt pick another fixed-width font when the system has no family of that
        // name.
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        taste->setFont(mono);
        raster->addWidget(taste, i, 0);
        auto* aktion = new QLabel(zeilen[i].second);
        aktion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        raster->addWidget(aktion, i, 1);
    }
}

// Copies the settings into the widgets and may run at any time, also while the user is typing.
// Whatever is added here must not set off a handler that stores, or showing a value would write it
// back.
void AllgemeinSeite::anzeigen()
{
    m_openAI->setHinterlegt(m_settings.hasOpenAIKey());
    m_claude->setHinterlegt(m_settings.hasClaudeKey());
    m_gemini->setHinterlegt(m_settings.hasGeminiKey());

    const auto setzen = [](QCheckBox* box, bool an) {
        // Without this, setChecked() would emit toggled and the handler from schalter() would
        // store the value; if that failed, the handler would call anzeigen() from within
        // anzeigen().
        const QSignalBlocker still(box);
        box->setChecked(an);
    };
    setzen(m_geminiPolnisch, m_settings.geminiFuerPolnisch());

    const QString engine = m_settings.sttEngine();
    {
        const QSignalBlocker still(m_engine);
        // Stays -1 for an engine that is not in the list; no button has that id, so the loop below
        // checks none.
        int gewaehlt = -1;
        for (int i = 0; i < engines().size(); ++i)
            if (engines()[i].first == engine)
                gewaehlt = i;
        // An engine this picker does not know leaves all three unchosen.
        m_engine->setExclusive(false);
        for (QAbstractButton* knopf : m_engine->buttons())
            knopf->setChecked(m_engine->id(knopf) == gewaehlt);
        // An exclusive group does not let its checked button be unchecked by code, so the rule is
        // lifted during the loop and restored here for the user's clicks.
        m_engine->setExclusive(true);
    }
    const QString sprache = m_settings.language();
    // Both functions in m_modelle may be empty. Without `ordner` the texts name no folder; without
    // `vorhanden` no model is reported missing.
    const QString ordner = m_modelle.ordner ? m_modelle.ordner(sprache) : QString();
    m_engineHinweis->setText(engineHinweis(engine, ordner));
    const std::optional<VeloErkennung> erkennung = veloErkennung(engine);
    const bool aufDemGeraet = erkennung == VeloErkennung::lokal || erkennung == VeloErkennung::live;
    // Only the two engines that run on this computer need a model. With "lokal", "de" and no
    // German model the warning appears, and with an OpenAI key also the offer to switch; with
    // OpenAI as the engine neither is shown.
    const bool ohneModell = aufDemGeraet && m_modelle.vorhanden && !m_modelle.vorhanden(sprache);
    if (ohneModell) {
        const QString text = keinModellText(sprache, ordner);
        m_keinModell->setText(text);
        m_keinModell->setAccessibleName(text);
    }
    m_keinModell->setVisible(ohneModell);
    m_umstellen->setVisible(ohneModell && m_settings.hasOpenAIKey());
    // Hidden for the other engines, yet its value is still set, so the box is right as soon as it
    // appears.
    m_liveOverlay->setVisible(veloErkennung(engine) == VeloErkennung::live);
    setzen(m_liveOverlay, m_settings.liveOverlay());
    setzen(m_besprechungOpenAI, m_settings.besprechungUeberOpenAI());

    auswaehlen(m_whisper, m_settings.whisperModel());
    auswaehlen(m_claudeModell, m_settings.claudeModel());
    auswaehlen(m_sprache, m_settings.language());
    m_adresse->anzeigen();

    // Typing stores the text, and that change can lead straight back here. Setting the same text
    // again would send the cursor to the start and clear the undo history, so only a text that
    // differs is replaced.
    if (m_vokabular->toPlainText() != m_settings.vocabulary()) {
        const QSignalBlocker still(m_vokabular);
        m_vokabular->setPlainText(m_settings.vocabulary());
    }

    // Needs no blocker, since no handler listens to this read-only line.
    m_syncOrdner->setText(m_settings.wortlisteOrdner());
    m_syncAus->setEnabled(!m_settings.wortlisteOrdner().isEmpty());

    setzen(m_autoPaste, m_settings.autoPaste());
    setzen(m_feldwechsel, m_settings.feldwechselZwischenablage());
    // Without automatic pasting there is no paste to hold back, so the switch is greyed out; it
    // keeps its stored value for when pasting is turned on again.
    m_feldwechsel->setEnabled(m_settings.autoPaste());
    setzen(m_hoertZu, m_settings.hoertZuAnzeige());
    setzen(m_umschreiben, m_settings.auswahlUmschreiben());
    setzen(m_ohneGemini, m_settings.vorlesenOhneGemini());
    setzen(m_lernen, m_settings.korrekturenLernen());
    kuerzelAnzeigen(m_settings.auswahlUmschreiben());
}
