/*
 * Shows the state of dictation, settings, meeting and suggested words in a column of fixed width.
 * The constructor builds every section once, fills them with a first refresh and then connects the
 * change signals. Each of those signals goes through spaeterAktualisieren, which queues a single
 * aktualisieren; that method reads the current state from the sources and sets texts and
 * visibility, so signals carry no data into the view. Clicks go the other way, straight to the
 * meeting, the suggestions or the callbacks in m_aktionen. Only the suggestion rows are created
 * anew, when their list changes.
 */
#include "UebersichtView.h"

#include "Beschriftungen.h"
#include "Symbole.h"
#include "UebersichtTeile.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "meeting/Besprechung.h"
#include "meeting/BesprechungsText.h"
#include "platform/Desktop.h"
#include "platform/EinstellungsSpeicher.h"
#include "platform/Tastenbeschriftung.h"
#include "vocabulary/WortVorschlaege.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace UebersichtTeile;

namespace {

// The part of a meeting file before its transcript, when the file can be read; a summary
// is never longer than this.
std::optional<QString> kopfDerMitschrift(const QString& pfad)
{
    // Reads at most 256 * 1024 = 262144 bytes, so a long transcript does not hold up the refresh
    // that calls this on the GUI thread. An unopenable file gives nullopt, which the caller treats
    // as having nothing to catch up on.
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    return BesprechungsText::kopf(QString::fromUtf8(datei.read(256 * 1024)));
}

// Computes the elapsed time from the phase's start on every call, so a late or skipped timer tick
// does not add up to an error. A start 90500 ms ago passes 90.5 seconds to the formatter.
QString laufzeitText(const BesprechungsPhase& phase)
{
    return QStringLiteral("Besprechung läuft · ")
        + BesprechungsText::dauer(double(phase.seit.msecsTo(QDateTime::currentDateTime())) / 1000);
}

QPushButton* verweis(const QString& titel, const QFont& schrift, const QColor& farbe)
{
    auto* knopf = new QPushButton(titel);
    knopf->setFlat(true);
    knopf->setFont(schrift);
    knopf->setCursor(Qt::PointingHandCursor);
    QPalette p = knopf->palette();
    p.setColor(QPalette::ButtonText, farbe);
    knopf->setPalette(p);
    return knopf;
}

} // namespace

UebersichtView::UebersichtView(DictationEngine& engine, AppSettings& settings, EinstellungsSpeicher& speicher,
    const Desktop& desktop, Tastenbeschriftung tasten, Aktionen aktionen, Besprechung* besprechung,
    WortVorschlaege* vorschlaege, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_settings(settings)
    , m_desktop(desktop)
    , m_tasten(std::move(tasten))
    , m_aktionen(std::move(aktionen))
    , m_besprechung(besprechung)
    , m_vorschlaege(vorschlaege)
{
    // The timer is only set up here; besprechungZeigen starts and stops it with the meeting's
    // phase.
    m_laufzeit.setInterval(1000);
    connect(&m_laufzeit, &QTimer::timeout, this, &UebersichtView::laufzeitZeigen);
    setFixedWidth(340);
    // Build first, then refresh: aktualisieren dereferences the widget pointers that aufbauen
    // sets, and they are null until then.
    aufbauen();
    aktualisieren();

    // The optional sources are connected only when given. The signals in each list share one
    // member pointer type, which is what lets them stand in one initializer list.
    if (besprechung)
        for (auto signal : {&Besprechung::phaseChanged, &Besprechung::ungespeichertChanged,
                 &Besprechung::nachholenLaeuftChanged, &Besprechung::wiederholbarChanged})
            connect(besprechung, signal, this, &UebersichtView::spaeterAktualisieren);
    if (vorschlaege)
        connect(vorschlaege, &WortVorschlaege::listeChanged, this, &UebersichtView::spaeterAktualisieren);
    for (auto signal :
        {&DictationEngine::statusChanged, &DictationEngine::isRecordingChanged, &DictationEngine::lastResultChanged})
        connect(&engine, signal, this, &UebersichtView::spaeterAktualisieren);
    connect(&settings, &AppSettings::hasOpenAIKeyChanged, this, &UebersichtView::spaeterAktualisieren);
    connect(&settings, &AppSettings::autoPasteChanged, this, &UebersichtView::spaeterAktualisieren);
    connect(&speicher, &EinstellungsSpeicher::changed, this, &UebersichtView::spaeterAktualisieren);
}

void UebersichtView::showEvent(QShowEvent*)
{
    // The accessibility check is made each time the overview is opened.
    aktualisieren();
}

// Coalesces bursts of change signals. The first call sets the flag and queues a refresh; further
// calls find it set and return. If three properties change in one go, aktualisieren runs once from
// the event loop, after all three have their new values. The queued call is dropped if the view is
// destroyed first.
void UebersichtView::spaeterAktualisieren()
{
    // Several properties change together; update once for all of them.
    if (std::exchange(m_aktualisierungGeplant, true))
        return;
    QMetaObject::invokeMethod(this, &UebersichtView::aktualisieren, Qt::QueuedConnection);
}

// The order of the calls is the order on screen, since each part appends to the same column. The
// fonts derive from the widget's font with fixed pixel sizes and are passed down so that the parts
// match.
void UebersichtView::aufbauen()
{
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(16, 16, 16, 16);
    spalte->setSpacing(12);
    const QFont basis = font();
    const QFont caption = groesse(basis, 11);
    const QFont callout = groesse(basis, 12);
    kopfBauen(spalte, basis);
    statusBauen(spalte, caption);
    kuerzelBauen(spalte, caption);
    hinweiseBauen(spalte, caption, callout);
    ergebnisBauen(spalte, caption, callout);
    fussBauen(spalte);
}

void UebersichtView::kopfBauen(QVBoxLayout* spalte, const QFont& basis)
{
    auto* kopfZeile = new QHBoxLayout;
    m_mic = new QLabel;
    kopfZeile->addWidget(m_mic);
    kopfZeile->addWidget(text(QStringLiteral("Velodikt"), groesse(basis, 15, QFont::DemiBold)));
    kopfZeile->addStretch();
    // An empty callback leaves the button out altogether, which is why the click handler can call
    // it without testing it again. A callback set later would not bring the button back.
    if (m_aktionen.einstellungenOeffnen) {
        auto* zahnrad = new QToolButton;
        zahnrad->setAutoRaise(true);
        zahnrad->setIcon(Symbole::icon(QStringLiteral("preferences-system"), palette().color(QPalette::WindowText)));
        zahnrad->setToolTip(QStringLiteral("Einstellungen…"));
        zahnrad->setAccessibleName(QStringLiteral("Einstellungen…"));
        connect(zahnrad, &QToolButton::clicked, this, [this] { m_aktionen.einstellungenOeffnen(); });
        kopfZeile->addWidget(zahnrad);
    }
    spalte->addLayout(kopfZeile);
    spalte->addWidget(trenner());
}

void UebersichtView::statusBauen(QVBoxLayout* spalte, const QFont& caption)
{
    auto* status = new QVBoxLayout;
    status->setSpacing(4);
    status->addWidget(text(QStringLiteral("Status"), caption, Beschriftungen::nebenfarbe(this)));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    // Starts empty and is filled by aktualisieren. Because its text can be selected with the
    // mouse, the refresh must not set an unchanged text again.
    m_status = text(QString(), mono);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(m_status);
    spalte->addLayout(status);
    spalte->addWidget(trenner());
}

// The key labels are read once while building, so a row keeps its combination for the life of the
// view. Only the rewrite row is kept in a member, because its visibility follows a setting.
void UebersichtView::kuerzelBauen(QVBoxLayout* spalte, const QFont& caption)
{
    spalte->addWidget(text(QStringLiteral("Shortcuts (halten & sprechen)"), caption, Beschriftungen::nebenfarbe(this)));
    auto* kuerzel = new QVBoxLayout;
    kuerzel->setSpacing(8);
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::normal, m_tasten.velo));
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::plus, m_tasten.app));
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::aufmass, QStringLiteral("Strg + Alt + A")));
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::emoji, QStringLiteral("Strg + Alt + E")));
    m_umschreibenZeile = new KuerzelZeile(QStringLiteral("Markierung umschreiben"),
        QStringLiteral("Markierten Text umschreiben und ersetzen"), QStringLiteral("Strg + Alt + R"));
    kuerzel->addWidget(m_umschreibenZeile);
    spalte->addLayout(kuerzel);
}

// Builds every notice up front, whether or not it applies. aktualisieren decides which ones show,
// so a new notice needs a member here and a matching setVisible there, or it stays visible all the
// time.
void UebersichtView::hinweiseBauen(QVBoxLayout* spalte, const QFont& caption, const QFont& callout)
{
    m_keinKey = abschnitt(spalte);
    innen(m_keinKey)->addWidget(warnung(QStringLiteral("Kein OpenAI-Key hinterlegt"), caption));

    // Nothing to dictate with yet (a first start, say): the way to the settings.
    m_einrichtung = abschnitt(spalte);
    innen(m_einrichtung)->setSpacing(6);
    // The text is left empty and its label kept, because the reason comes from the engine and can
    // differ from one refresh to the next.
    innen(m_einrichtung)->addWidget(warnung(QString(), caption, &m_einrichtungText));
    if (m_aktionen.einstellungenOeffnen) {
        auto* einrichten = new QPushButton(QStringLiteral("Einstellungen öffnen"));
        connect(einrichten, &QPushButton::clicked, this, [this] { m_aktionen.einstellungenOeffnen(); });
        innen(m_einrichtung)->addWidget(einrichten, 0, Qt::AlignLeft);
    }

    // Each cause on its own: keys that cannot be sent, fields that cannot be read.
    m_tastenGesperrt = abschnitt(spalte);
    innen(m_tastenGesperrt)->setSpacing(2);
    innen(m_tastenGesperrt)->addWidget(warnung(QStringLiteral("Automatisches Einfügen ist gesperrt"), caption));
    innen(m_tastenGesperrt)
        ->addWidget(text(QStringLiteral("Automatisches Einfügen nicht möglich – der X-Server bietet kein XTest. "
                                        "Der Text bleibt in der Zwischenablage (Strg+V)."),
            caption, Beschriftungen::nebenfarbe(this)));
    m_felderGesperrt = abschnitt(spalte);
    innen(m_felderGesperrt)
        ->addWidget(warnung(QStringLiteral("Barrierefreiheit (AT-SPI) nicht erreichbar – ein Wechsel in ein "
                                           "anderes Feld wird nicht erkannt."),
            caption));

    // This section needs no member of its own: it exists only with a meeting object and then stays
    // visible, while besprechungZeigen switches the rows inside it.
    if (m_besprechung)
        innen(abschnitt(spalte))->addWidget(besprechungsBereichAufbauen(caption, callout));

    m_vorschlagsBereich = abschnitt(spalte);
    innen(m_vorschlagsBereich)
        ->addWidget(text(QStringLiteral("Vorschläge für die Wortliste"), caption, Beschriftungen::nebenfarbe(this)));
    // An empty layout to begin with; vorschlaegeZeigen puts one row per word into it and clears it
    // when the list changes.
    m_vorschlagsZeilen = new QVBoxLayout;
    innen(m_vorschlagsBereich)->addLayout(m_vorschlagsZeilen);
}

void UebersichtView::ergebnisBauen(QVBoxLayout* spalte, const QFont& caption, const QFont& callout)
{
    m_ergebnisBereich = abschnitt(spalte);
    innen(m_ergebnisBereich)
        ->addWidget(text(QStringLiteral("Letztes Ergebnis"), caption, Beschriftungen::nebenfarbe(this)));
    m_ergebnis = text(QString(), callout);
    m_ergebnis->setObjectName(QStringLiteral("letztesErgebnis"));
    m_ergebnis->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_ergebnis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ergebnisRahmen = new QScrollArea;
    m_ergebnisRahmen->setObjectName(QStringLiteral("ergebnisBereich"));
    m_ergebnisRahmen->setFrameShape(QFrame::NoFrame);
    m_ergebnisRahmen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the label. It is not set to resize its widget, so the
    // label keeps exactly the size that ergebnisZeigen calculates for it.
    m_ergebnisRahmen->setWidget(m_ergebnis);
    innen(m_ergebnisBereich)->addWidget(m_ergebnisRahmen);
}

void UebersichtView::fussBauen(QVBoxLayout* spalte)
{
    auto* fuss = new QHBoxLayout;
    auto* beenden = new QPushButton(QStringLiteral("Beenden"));
    connect(beenden, &QPushButton::clicked, this, [this] {
        // The callback is tested at the click here, since this button is shown in any case;
        // without a callback the click does nothing.
        if (m_aktionen.beenden)
            m_aktionen.beenden();
    });
    fuss->addWidget(beenden);
    fuss->addStretch();
    if (m_aktionen.einstellungenOeffnen) {
        auto* link = new QPushButton(QStringLiteral("Einstellungen…"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        QPalette p = link->palette();
        p.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
        link->setPalette(p);
        connect(link, &QPushButton::clicked, this, [this] { m_aktionen.einstellungenOeffnen(); });
        fuss->addWidget(link);
    }
    spalte->addLayout(fuss);
}

// Brings every section in line with the current state and can be called at any time after
// aufbauen: from the constructor, on showing, or from the queue. It reads all state afresh, so it
// does not matter which change led to it.
void UebersichtView::aktualisieren()
{
    // Cleared before anything is read, so a change signalled while this refresh runs queues
    // another one instead of being lost.
    m_aktualisierungGeplant = false;
    const QColor micFarbe = m_engine.isRecording() ? QColor(Qt::red) : palette().color(QPalette::Highlight);
    // The pixmap is drawn again on each refresh, which picks up the recording colour as well as
    // the present theme colour and the screen's pixel ratio.
    m_mic->setPixmap(Symbole::bild(QStringLiteral("audio-input-microphone"), micFarbe, 16, devicePixelRatioF()));
    // Setting the same text again would drop what the user selected in it.
    if (m_status->text() != m_engine.status())
        m_status->setText(m_engine.status());
    m_umschreibenZeile->setVisible(m_settings.auswahlUmschreiben());

    // The set-up row already speaks of a missing key.
    const std::optional<QString> fehlt = m_engine.einrichtungFehlt();
    // At most one of the two rows shows. With a message from the engine only the set-up row
    // appears, even if the key is missing as well; with no message and no key, only the key row
    // does.
    m_keinKey->setVisible(!m_settings.hasOpenAIKey() && !fehlt);
    m_einrichtung->setVisible(fehlt.has_value());
    if (fehlt)
        m_einrichtungText->setText(*fehlt);
    // Both blocks matter only for automatic pasting: with that setting off, neither warning shows,
    // whatever the desktop can do. With it on they are independent, so both can appear together.
    m_tastenGesperrt->setVisible(m_settings.autoPaste() && !m_desktop.kannTastenSenden());
    m_felderGesperrt->setVisible(m_settings.autoPaste() && !m_desktop.kannFelderLesen());

    if (m_besprechung)
        besprechungZeigen();
    vorschlaegeZeigen();
    ergebnisZeigen();
    // Must come last: the height depends on which sections are visible and on the texts set above.
    // The width stays as fixed in the constructor.
    adjustSize();
}

// Shows the last result in a frame at most 100 pixels high that scrolls beyond that. An empty
// result only hides the section; the label keeps its old text and size, so the same result coming
// back needs no new layout.
void UebersichtView::ergebnisZeigen()
{
    const QString ergebnis = m_engine.lastResult();
    m_ergebnisBereich->setVisible(!ergebnis.isEmpty());
    // An unchanged text is left alone, which keeps the user's selection and scroll position across
    // refreshes caused by something else.
    if (ergebnis.isEmpty() || m_ergebnis->text() == ergebnis)
        return;
    // The text has to be set before heightForWidth is asked, as the height is that of the label's
    // present content.
    m_ergebnis->setText(ergebnis);
    // A wrapping label does not tell a scroll area its height: size it ourselves.
    int breite = 340 - 2 * 16;
    int hoehe = m_ergebnis->heightForWidth(breite);
    // The width starts at 340 - 2 * 16 = 308, the column without its margins. A text 80 high keeps
    // 308 and gets a frame of 80. One 150 high needs the scroll bar: with a bar of 14 the width
    // becomes 294, the height is measured again for the narrower wrapping, and the frame stops at
    // 100.
    if (hoehe > 100) {
        breite -= m_ergebnisRahmen->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        hoehe = m_ergebnis->heightForWidth(breite);
    }
    m_ergebnis->setFixedSize(breite, hoehe);
    m_ergebnisRahmen->setFixedHeight(std::min(100, hoehe));
}

// Rebuilds the rows only when the list differs from the one last shown, so ordinary refreshes
// leave buttons and keyboard focus alone. Without a suggestions object the list is empty and the
// section stays hidden.
void UebersichtView::vorschlaegeZeigen()
{
    const QStringList liste = m_vorschlaege ? m_vorschlaege->liste() : QStringList();
    m_vorschlagsBereich->setVisible(!liste.isEmpty());
    if (liste == m_gezeigteVorschlaege)
        return;
    // Remembered before the rebuild, so the next refresh compares with what the rows now show. It
    // starts empty, matching the empty row layout.
    m_gezeigteVorschlaege = liste;
    // One row per word: the rows follow the list. A button of an old row may be the one whose
    // click led here: delete it later.
    while (QLayoutItem* alt = m_vorschlagsZeilen->takeAt(0)) {
        // takeAt hands over the layout item, not the widget: the item is deleted right here, while
        // the row still belongs to the view. Hiding it at once keeps the old row from showing, and
        // from being counted by texte(), until its deferred deletion.
        if (QWidget* zeile = alt->widget()) {
            zeile->hide();
            zeile->deleteLater();
        }
        delete alt;
    }
    const QFont caption = groesse(font(), 11);
    const QFont callout = groesse(font(), 12);
    for (const QString& wort : liste) {
        auto* zeile = new QWidget;
        auto* layout = new QHBoxLayout(zeile);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text(wort, callout), 1);
        auto* uebernehmen = new QPushButton(QStringLiteral("Übernehmen"));
        uebernehmen->setFont(caption);
        // The word is captured by copy, because the list it comes from is gone by the time of the
        // click. The row is not removed here; that happens when the list reports its change and a
        // refresh follows.
        connect(uebernehmen, &QPushButton::clicked, this, [this, wort] { m_vorschlaege->uebernehmen(wort); });
        layout->addWidget(uebernehmen);
        auto* verwerfen = new QToolButton;
        verwerfen->setAutoRaise(true);
        verwerfen->setIcon(Symbole::icon(QStringLiteral("window-close"), Beschriftungen::nebenfarbe(this)));
        verwerfen->setToolTip(QStringLiteral("Vorschlag verwerfen"));
        // The button has only an icon, so its spoken name includes the word to tell the rows
        // apart.
        verwerfen->setAccessibleName(QStringLiteral("Vorschlag ") + wort + QStringLiteral(" verwerfen"));
        connect(verwerfen, &QToolButton::clicked, this, [this, wort] { m_vorschlaege->verwerfen(wort); });
        layout->addWidget(verwerfen);
        m_vorschlagsZeilen->addWidget(zeile);
        // At once, not when the layout gets round to it: texte() tells what is there.
        zeile->show();
    }
}

// Builds a row for each state of a meeting plus the links below them. Call it only with
// m_besprechung set: the click handlers use the pointer without testing it. Each handler only
// passes the request on; the rows change when the meeting signals back and besprechungZeigen runs.
QWidget* UebersichtView::besprechungsBereichAufbauen(const QFont& caption, const QFont& callout)
{
    auto* bereich = new QWidget;
    auto* spalte = new QVBoxLayout(bereich);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(6);

    m_laeuftZeile = new QWidget;
    auto* laeuft = new QHBoxLayout(m_laeuftZeile);
    laeuft->setContentsMargins(0, 0, 0, 0);
    auto* punkt = new QLabel;
    punkt->setPixmap(Symbole::bild(QStringLiteral("media-record"), Qt::red, 14, devicePixelRatioF()));
    laeuft->addWidget(punkt);
    m_laeuftText = text(QString(), callout);
    m_laeuftText->setObjectName(QStringLiteral("besprechungLaeuft"));
    // The line is kept from wrapping, so the growing time cannot change the row's height between
    // refreshes.
    m_laeuftText->setWordWrap(false);
    laeuft->addWidget(m_laeuftText);
    laeuft->addStretch();
    auto* stop = new QPushButton(QStringLiteral("Aufnahme beenden"));
    connect(stop, &QPushButton::clicked, this, [this] { m_besprechung->beenden(); });
    laeuft->addWidget(stop);
    spalte->addWidget(m_laeuftZeile);

    m_verarbeitetZeile = new QWidget;
    auto* verarbeitet = new QHBoxLayout(m_verarbeitetZeile);
    verarbeitet->setContentsMargins(0, 0, 0, 0);
    m_kreisel = new QProgressBar;
    m_kreisel->setRange(0, 0); // busy, without a share
    m_kreisel->setTextVisible(false);
    m_kreisel->setFixedSize(28, 8);
    verarbeitet->addWidget(m_kreisel);
    m_verarbeitetText = text(QString(), callout);
    verarbeitet->addWidget(m_verarbeitetText, 1);
    spalte->addWidget(m_verarbeitetZeile);

    m_bereit = new QWidget;
    auto* bereit = new QVBoxLayout(m_bereit);
    bereit->setContentsMargins(0, 0, 0, 0);
    bereit->setSpacing(6);
    auto* aufnehmen = new QPushButton(QStringLiteral("Besprechung aufnehmen"));
    aufnehmen->setIcon(Symbole::icon(QStringLiteral("system-users"), palette().color(QPalette::ButtonText)));
    connect(aufnehmen, &QPushButton::clicked, this, [this] { m_besprechung->startenMitRueckfrage(); });
    bereit->addWidget(aufnehmen, 0, Qt::AlignLeft);
    bereit->addWidget(text(QStringLiteral("Vorher alle Teilnehmer fragen, ob mitgeschrieben werden darf."),
        groesse(font(), 10), Beschriftungen::nebenfarbe(this)));
    spalte->addWidget(m_bereit);

    const QColor link = palette().color(QPalette::Link);
    // Created without a title: besprechungZeigen sets it, since the text depends on the finished
    // file. The same goes for the link to catch up on a summary.
    m_oeffnen = verweis(QString(), caption, link);
    connect(m_oeffnen, &QPushButton::clicked, this, [this] { m_besprechung->oeffnen(); });
    spalte->addWidget(m_oeffnen, 0, Qt::AlignLeft);
    m_nachholen = verweis(QString(), caption, link);
    connect(m_nachholen, &QPushButton::clicked, this, [this] { m_besprechung->zusammenfassungNachholen(); });
    spalte->addWidget(m_nachholen, 0, Qt::AlignLeft);
    m_besprechungsFehler = text(QString(), caption, Beschriftungen::warnfarbe);
    spalte->addWidget(m_besprechungsFehler);
    m_wiederholen = verweis(QStringLiteral("Erkennung wiederholen"), caption, link);
    connect(m_wiederholen, &QPushButton::clicked, this, [this] { m_besprechung->erkennungWiederholen(); });
    spalte->addWidget(m_wiederholen, 0, Qt::AlignLeft);
    m_kopieren = verweis(QStringLiteral("Mitschrift kopieren"), caption, link);
    connect(m_kopieren, &QPushButton::clicked, this, [this] {
        // Asked again at the click, as the unsaved transcript may be gone since the last refresh;
        // the clipboard is then left untouched.
        if (const auto mitschrift = m_besprechung->ungespeichert()) {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(*mitschrift);
        }
    });
    spalte->addWidget(m_kopieren, 0, Qt::AlignLeft);
    return bereich;
}

// Works from one copy of the phase, so all rows agree with each other. The running row, the
// processing row and the start button exclude one another; finished and failed phases show the
// start button together with their own link or message.
void UebersichtView::besprechungZeigen()
{
    using Art = BesprechungsPhase::Art;
    const BesprechungsPhase phase = m_besprechung->phase();
    const bool laeuft = phase.art == Art::laeuft;
    const bool verarbeitet = phase.art == Art::verarbeitet;
    m_laeuftZeile->setVisible(laeuft);
    m_verarbeitetZeile->setVisible(verarbeitet);
    m_bereit->setVisible(!laeuft && !verarbeitet);
    if (laeuft) {
        m_laeuftText->setText(laufzeitText(phase));
        // Starting an already active timer restarts its interval. That is harmless to the
        // displayed time, which is computed from the start of the meeting and was set just above.
        m_laufzeit.start();
    } else {
        m_laufzeit.stop();
    }
    if (verarbeitet) {
        const QString was = QStringLiteral("Besprechung: ") + phase.text;
        m_verarbeitetText->setText(was);
        m_kreisel->setAccessibleName(was);
    }

    const bool fertig = phase.art == Art::fertig;
    m_oeffnen->setVisible(fertig);
    bool nachholen = false;
    if (fertig) {
        // Only the last suffix is dropped: "Bau.v2.md" is shown as "Bau.v2".
        m_oeffnen->setText(QStringLiteral("Letzte Mitschrift öffnen: ") + QFileInfo(phase.datei).completeBaseName());
        const auto kopf = kopfDerMitschrift(phase.datei);
        // The catch-up link is offered only if the file can be read and its head contains the
        // marker for a missing summary. The file is read again on each refresh in this phase, so
        // the link goes away once the marker has been replaced.
        nachholen = kopf && kopf->contains(BesprechungsText::fehltMarke);
    }
    m_nachholen->setVisible(nachholen);
    if (nachholen) {
        const bool holtNach = m_besprechung->nachholenLaeuft();
        m_nachholen->setText(
            holtNach ? QStringLiteral("Zusammenfassung wird erstellt…") : QStringLiteral("Zusammenfassung erstellen"));
        // While a summary is being made the link stays visible but disabled, so it reports the
        // progress and cannot start a second run.
        m_nachholen->setEnabled(!holtNach);
    }
    m_besprechungsFehler->setVisible(phase.art == Art::fehler);
    if (phase.art == Art::fehler)
        m_besprechungsFehler->setText(phase.text);
    // Failure alone is not enough to offer a repeat; the meeting must also say that recognition
    // can be run again.
    m_wiederholen->setVisible(phase.art == Art::fehler && m_besprechung->wiederholbar());
    // Tied to the unsaved transcript and not to a failure, so the link shows in any phase other
    // than running or processing as long as there is something to copy.
    m_kopieren->setVisible(!laeuft && !verarbeitet && m_besprechung->ungespeichert().has_value());
}

void UebersichtView::laufzeitZeigen()
{
    // The phase may have changed since the last refresh, which is only queued. A tick in that gap
    // stops the timer instead of writing a running time for a meeting that is over.
    if (!m_besprechung || m_besprechung->phase().art != BesprechungsPhase::Art::laeuft) {
        m_laufzeit.stop();
        return;
    }
    m_laeuftText->setText(laufzeitText(m_besprechung->phase()));
}

// Collects label and button texts from the live widgets. Visibility is judged relative to this
// view, so the result is the same while the overview itself is not on screen. Widgets with an icon
// alone have no text and are skipped, among them the microphone and the buttons that discard a
// suggestion.
QStringList UebersichtView::texte() const
{
    QStringList alle;
    const auto widgets = findChildren<QWidget*>();
    for (const QWidget* w : widgets) {
        // Hidden sections are built, but not shown.
        if (!w->isVisibleTo(this))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
            alle << label->text();
        else if (const auto* knopf = qobject_cast<const QAbstractButton*>(w); knopf && !knopf->text().isEmpty())
            alle << knopf->text();
    }
    return alle;
}
