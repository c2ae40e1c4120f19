#include "UebersichtView.h"

#include "Symbole.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "meeting/Besprechung.h"
#include "meeting/BesprechungsText.h"
#include "platform/DefaultsStore.h"
#include "platform/Desktop.h"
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

namespace {

const QColor orange(255, 149, 0);

QFont groesse(QFont f, int pixel, QFont::Weight gewicht = QFont::Normal)
{
    f.setPixelSize(pixel);
    f.setWeight(gewicht);
    return f;
}

QLabel* text(const QString& inhalt, const QFont& schrift, std::optional<QColor> farbe = std::nullopt)
{
    auto* label = new QLabel(inhalt);
    label->setTextFormat(Qt::PlainText);
    label->setFont(schrift);
    label->setWordWrap(true);
    if (farbe) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, *farbe);
        label->setPalette(p);
    }
    return label;
}

QColor sekundaer(const QWidget* w)
{
    return w->palette().color(QPalette::PlaceholderText);
}

QFrame* trenner()
{
    auto* linie = new QFrame;
    linie->setFrameShape(QFrame::HLine);
    linie->setFrameShadow(QFrame::Plain);
    QPalette p = linie->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    p.setColor(QPalette::WindowText, c);
    linie->setPalette(p);
    return linie;
}

QWidget* warnung(const QString& inhalt, const QFont& schrift)
{
    auto* zeile = new QWidget;
    auto* layout = new QHBoxLayout(zeile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* symbol = new QLabel;
    symbol->setPixmap(Symbole::bild(QStringLiteral("exclamationmark.triangle.fill"), orange, 14));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(text(inhalt, schrift, orange), 1);
    return zeile;
}

QString unterzeile(Mode mode)
{
    switch (mode) {
    case Mode::normal:
        return QStringLiteral("Sofort transkribieren (1:1)");
    case Mode::plus:
        return QStringLiteral("Whisper + Claude-Rewrite (geschriebener Stil)");
    case Mode::aufmass:
        return QStringLiteral("Diktierte Maße & Räume → saubere Aufmaß-Notiz");
    case Mode::emoji:
        return QStringLiteral("Für Social Media – mit Emojis");
    case Mode::polnisch:
        return QStringLiteral("Deutsch sprechen → sauberer polnischer Text");
    case Mode::eigen:
        return QStringLiteral("Diktat → Text nach deiner eigenen Anweisung");
    }
    return {};
}

} // namespace

KuerzelZeile::KuerzelZeile(const QString& titel, const QString& unterzeile, const QString& combo, QWidget* parent)
    : QWidget(parent)
{
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(0, 0, 0, 0);
    auto* links = new QVBoxLayout;
    links->setSpacing(1);
    links->addWidget(text(titel, groesse(font(), 13, QFont::Bold)));
    links->addWidget(text(unterzeile, groesse(font(), 10), sekundaer(this)));
    zeile->addLayout(links, 1);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    auto* kombination = text(combo, mono);
    kombination->setWordWrap(false);
    kombination->setContentsMargins(6, 2, 6, 2);
    kombination->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.2); border-radius: 4px;"));
    zeile->addWidget(kombination, 0, Qt::AlignVCenter);
}

KuerzelZeile* KuerzelZeile::shortcutRow(Mode mode, const QString& combo)
{
    return new KuerzelZeile(displayName(mode), unterzeile(mode), combo);
}

UebersichtView::UebersichtView(DictationEngine& engine, AppSettings& settings, DefaultsStore& defaults,
    const Desktop& desktop, Tastenbeschriftung tasten, Aktionen aktionen, Besprechung* besprechung,
    WortVorschlaege* vorschlaege, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_settings(settings)
    , m_defaults(defaults)
    , m_desktop(desktop)
    , m_tasten(std::move(tasten))
    , m_aktionen(std::move(aktionen))
    , m_besprechung(besprechung)
    , m_vorschlaege(vorschlaege)
    , m_aussen(new QVBoxLayout(this))
{
    m_laufzeit.setInterval(1000);
    connect(&m_laufzeit, &QTimer::timeout, this, &UebersichtView::laufzeitZeigen);
    if (besprechung)
        for (auto signal :
            {&Besprechung::phaseChanged, &Besprechung::ungespeichertChanged, &Besprechung::nachholenLaeuftChanged})
            connect(besprechung, signal, this, &UebersichtView::spaeterNeuAufbauen);
    if (vorschlaege)
        connect(vorschlaege, &WortVorschlaege::listeChanged, this, &UebersichtView::spaeterNeuAufbauen);
    setFixedWidth(340);
    m_aussen->setContentsMargins(0, 0, 0, 0);
    for (auto signal :
        {&DictationEngine::statusChanged, &DictationEngine::isRecordingChanged, &DictationEngine::lastResultChanged})
        connect(&engine, signal, this, &UebersichtView::spaeterNeuAufbauen);
    connect(&settings, &AppSettings::hasOpenAIKeyChanged, this, &UebersichtView::spaeterNeuAufbauen);
    connect(&settings, &AppSettings::autoPasteChanged, this, &UebersichtView::spaeterNeuAufbauen);
    connect(&defaults, &DefaultsStore::changed, this, &UebersichtView::spaeterNeuAufbauen);
    neuAufbauen();
}

void UebersichtView::showEvent(QShowEvent*)
{
    // The accessibility check is made each time the overview is drawn.
    neuAufbauen();
}

void UebersichtView::spaeterNeuAufbauen()
{
    // Several properties change together; build once for all of them.
    if (std::exchange(m_aufbauGeplant, true))
        return;
    QMetaObject::invokeMethod(this, &UebersichtView::neuAufbauen, Qt::QueuedConnection);
}

void UebersichtView::neuAufbauen()
{
    m_aufbauGeplant = false;
    // What the user selected in the last result survives a new status line.
    std::optional<std::pair<int, int>> auswahl;
    QString ausgewaehltIn;
    if (m_inhalt)
        if (const auto* alt = m_inhalt->findChild<QLabel*>(QStringLiteral("letztesErgebnis"));
            alt && alt->hasSelectedText()) {
            auswahl = std::pair(alt->selectionStart(), int(alt->selectedText().size()));
            ausgewaehltIn = alt->text();
        }
    // A button of the old content may be the one whose click led here: delete it later.
    if (m_inhalt) {
        m_inhalt->hide();
        m_inhalt->setParent(nullptr);
        m_inhalt->deleteLater();
    }
    m_inhalt = new QWidget(this);
    m_spalte = new QVBoxLayout(m_inhalt);
    m_spalte->setContentsMargins(16, 16, 16, 16);
    m_spalte->setSpacing(12);
    m_aussen->addWidget(m_inhalt);
    const QFont basis = font();
    const QFont caption = groesse(basis, 11);
    const QFont callout = groesse(basis, 12);

    // Header
    auto* kopf = new QWidget;
    auto* kopfZeile = new QHBoxLayout(kopf);
    kopfZeile->setContentsMargins(0, 0, 0, 0);
    auto* mic = new QLabel;
    const QColor micFarbe = m_engine.isRecording() ? QColor(Qt::red) : palette().color(QPalette::Highlight);
    mic->setPixmap(Symbole::bild(QStringLiteral("mic.fill"), micFarbe, 16, devicePixelRatioF()));
    kopfZeile->addWidget(mic);
    kopfZeile->addWidget(text(QStringLiteral("Velodikt"), groesse(basis, 15, QFont::DemiBold)));
    kopfZeile->addStretch();
    if (m_aktionen.einstellungenOeffnen) {
        auto* zahnrad = new QToolButton;
        zahnrad->setAutoRaise(true);
        zahnrad->setIcon(Symbole::icon(QStringLiteral("gearshape"), palette().color(QPalette::WindowText)));
        zahnrad->setToolTip(QStringLiteral("Einstellungen…"));
        zahnrad->setAccessibleName(QStringLiteral("Einstellungen…"));
        connect(zahnrad, &QToolButton::clicked, this, [this] { m_aktionen.einstellungenOeffnen(); });
        kopfZeile->addWidget(zahnrad);
    }
    m_spalte->addWidget(kopf);
    m_spalte->addWidget(trenner());

    // Status
    auto* status = new QVBoxLayout;
    status->setSpacing(4);
    status->addWidget(text(QStringLiteral("Status"), caption, sekundaer(this)));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    auto* statusText = text(m_engine.status(), mono);
    statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(statusText);
    m_spalte->addLayout(status);
    m_spalte->addWidget(trenner());

    // Shortcuts
    m_spalte->addWidget(text(QStringLiteral("Shortcuts (halten & sprechen)"), caption, sekundaer(this)));
    auto* kuerzel = new QVBoxLayout;
    kuerzel->setSpacing(8);
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::normal, m_tasten.velo));
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::plus, m_tasten.app));
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::aufmass, QStringLiteral("Strg + Alt + A")));
    kuerzel->addWidget(KuerzelZeile::shortcutRow(Mode::emoji, QStringLiteral("Strg + Alt + E")));
    if (m_settings.auswahlUmschreiben())
        kuerzel->addWidget(new KuerzelZeile(QStringLiteral("Markierung umschreiben"),
            QStringLiteral("Markierten Text umschreiben und ersetzen"), QStringLiteral("Strg + Alt + R")));
    m_spalte->addLayout(kuerzel);

    // Warnings; the set-up row below already speaks of a missing key.
    const std::optional<QString> fehlt = m_engine.einrichtungFehlt();
    if (!m_settings.hasOpenAIKey() && !fehlt) {
        m_spalte->addWidget(trenner());
        m_spalte->addWidget(warnung(QStringLiteral("Kein OpenAI-Key hinterlegt"), caption));
    }
    // Nothing to dictate with yet (a first start, say): the way to the settings.
    if (fehlt) {
        m_spalte->addWidget(trenner());
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        block->addWidget(warnung(*fehlt, caption));
        if (m_aktionen.einstellungenOeffnen) {
            auto* einrichten = new QPushButton(QStringLiteral("Einstellungen öffnen"));
            connect(einrichten, &QPushButton::clicked, this, [this] { m_aktionen.einstellungenOeffnen(); });
            block->addWidget(einrichten, 0, Qt::AlignLeft);
        }
        m_spalte->addLayout(block);
    }
    // Each cause on its own: keys that cannot be sent, fields that cannot be read.
    if (m_settings.autoPaste() && !m_desktop.kannTastenSenden()) {
        m_spalte->addWidget(trenner());
        auto* block = new QVBoxLayout;
        block->setSpacing(2);
        block->addWidget(warnung(QStringLiteral("Automatisches Einfügen ist gesperrt"), caption));
        block->addWidget(text(QStringLiteral("Automatisches Einfügen nicht möglich – der X-Server bietet kein XTest. "
                                             "Der Text bleibt in der Zwischenablage (Strg+V)."),
            caption, sekundaer(this)));
        m_spalte->addLayout(block);
    }
    if (m_settings.autoPaste() && !m_desktop.kannFelderLesen()) {
        m_spalte->addWidget(trenner());
        m_spalte->addWidget(warnung(QStringLiteral("Barrierefreiheit (AT-SPI) nicht erreichbar – ein Wechsel in ein "
                                                   "anderes Feld wird nicht erkannt."),
            caption));
    }

    if (m_besprechung) {
        m_spalte->addWidget(trenner());
        m_spalte->addWidget(besprechungsBereich(caption, callout));
    }

    if (m_vorschlaege && !m_vorschlaege->liste().isEmpty()) {
        m_spalte->addWidget(trenner());
        m_spalte->addWidget(text(QStringLiteral("Vorschläge für die Wortliste"), caption, sekundaer(this)));
        for (const QString& wort : m_vorschlaege->liste()) {
            auto* zeile = new QHBoxLayout;
            zeile->addWidget(text(wort, callout), 1);
            auto* uebernehmen = new QPushButton(QStringLiteral("Übernehmen"));
            uebernehmen->setFont(caption);
            connect(uebernehmen, &QPushButton::clicked, this, [this, wort] { m_vorschlaege->uebernehmen(wort); });
            zeile->addWidget(uebernehmen);
            auto* verwerfen = new QToolButton;
            verwerfen->setAutoRaise(true);
            verwerfen->setIcon(Symbole::icon(QStringLiteral("xmark"), sekundaer(this)));
            verwerfen->setToolTip(QStringLiteral("Vorschlag verwerfen"));
            verwerfen->setAccessibleName(QStringLiteral("Vorschlag ") + wort + QStringLiteral(" verwerfen"));
            connect(verwerfen, &QToolButton::clicked, this, [this, wort] { m_vorschlaege->verwerfen(wort); });
            zeile->addWidget(verwerfen);
            m_spalte->addLayout(zeile);
        }
    }

    // Last result
    if (!m_engine.lastResult().isEmpty()) {
        m_spalte->addWidget(trenner());
        m_spalte->addWidget(text(QStringLiteral("Letztes Ergebnis"), caption, sekundaer(this)));
        auto* ergebnis = text(m_engine.lastResult(), callout);
        ergebnis->setObjectName(QStringLiteral("letztesErgebnis"));
        ergebnis->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        ergebnis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("ergebnisBereich"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A wrapping label does not tell a scroll area its height: size it ourselves.
        int breite = 340 - 2 * 16;
        int hoehe = ergebnis->heightForWidth(breite);
        if (hoehe > 100) {
            breite -= scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            hoehe = ergebnis->heightForWidth(breite);
        }
        ergebnis->setFixedSize(breite, hoehe);
        if (auswahl && ausgewaehltIn == ergebnis->text())
            ergebnis->setSelection(auswahl->first, auswahl->second);
        scroll->setWidget(ergebnis);
        scroll->setFixedHeight(std::min(100, hoehe));
        m_spalte->addWidget(scroll);
    }

    // Footer
    auto* fuss = new QHBoxLayout;
    auto* beenden = new QPushButton(QStringLiteral("Beenden"));
    connect(beenden, &QPushButton::clicked, this, [this] {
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
    m_spalte->addLayout(fuss);
    m_inhalt->show();
    adjustSize();
}

namespace {

// The part of a meeting file before its transcript, when the file can be read; a summary
// is never longer than this.
std::optional<QString> kopfDerMitschrift(const QString& pfad)
{
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    return BesprechungsText::kopf(QString::fromUtf8(datei.read(256 * 1024)));
}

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

QWidget* UebersichtView::besprechungsBereich(const QFont& caption, const QFont& callout)
{
    using Art = BesprechungsPhase::Art;
    const BesprechungsPhase phase = m_besprechung->phase();
    auto* bereich = new QWidget;
    auto* spalte = new QVBoxLayout(bereich);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(6);

    if (phase.art == Art::laeuft) {
        auto* zeile = new QHBoxLayout;
        auto* punkt = new QLabel;
        punkt->setPixmap(Symbole::bild(QStringLiteral("record.circle.fill"), Qt::red, 14, devicePixelRatioF()));
        zeile->addWidget(punkt);
        auto* laufzeit = text(laufzeitText(phase), callout);
        laufzeit->setObjectName(QStringLiteral("besprechungLaeuft"));
        laufzeit->setWordWrap(false);
        zeile->addWidget(laufzeit);
        zeile->addStretch();
        auto* stop = new QPushButton(QStringLiteral("Aufnahme beenden"));
        connect(stop, &QPushButton::clicked, this, [this] { m_besprechung->beenden(); });
        zeile->addWidget(stop);
        spalte->addLayout(zeile);
        m_laufzeit.start();
        return bereich;
    }
    m_laufzeit.stop();

    if (phase.art == Art::verarbeitet) {
        auto* zeile = new QHBoxLayout;
        auto* kreisel = new QProgressBar;
        kreisel->setRange(0, 0); // busy, without a share
        kreisel->setTextVisible(false);
        kreisel->setFixedSize(28, 8);
        const QString was = QStringLiteral("Besprechung: ") + phase.text;
        kreisel->setAccessibleName(was);
        zeile->addWidget(kreisel);
        zeile->addWidget(text(was, callout), 1);
        spalte->addLayout(zeile);
        return bereich;
    }

    auto* aufnehmen = new QPushButton(QStringLiteral("Besprechung aufnehmen"));
    aufnehmen->setIcon(Symbole::icon(QStringLiteral("person.2.wave.2"), palette().color(QPalette::ButtonText)));
    connect(aufnehmen, &QPushButton::clicked, this, [this] { m_besprechung->startenMitRueckfrage(); });
    spalte->addWidget(aufnehmen, 0, Qt::AlignLeft);
    spalte->addWidget(text(QStringLiteral("Vorher alle Teilnehmer fragen, ob mitgeschrieben werden darf."),
        groesse(font(), 10), sekundaer(this)));

    const QColor link = palette().color(QPalette::Link);
    if (phase.art == Art::fertig) {
        auto* oeffnen = verweis(
            QStringLiteral("Letzte Mitschrift öffnen: ") + QFileInfo(phase.datei).completeBaseName(), caption, link);
        connect(oeffnen, &QPushButton::clicked, this, [this] { m_besprechung->oeffnen(); });
        spalte->addWidget(oeffnen, 0, Qt::AlignLeft);
        if (const auto kopf = kopfDerMitschrift(phase.datei); kopf && kopf->contains(BesprechungsText::fehltMarke)) {
            const bool laeuft = m_besprechung->nachholenLaeuft();
            auto* nachholen = verweis(
                laeuft ? QStringLiteral("Zusammenfassung wird erstellt…") : QStringLiteral("Zusammenfassung erstellen"),
                caption, link);
            nachholen->setEnabled(!laeuft);
            connect(nachholen, &QPushButton::clicked, this, [this] { m_besprechung->zusammenfassungNachholen(); });
            spalte->addWidget(nachholen, 0, Qt::AlignLeft);
        }
    }
    if (phase.art == Art::fehler)
        spalte->addWidget(text(phase.text, caption, orange));
    if (m_besprechung->ungespeichert()) {
        auto* kopieren = verweis(QStringLiteral("Mitschrift kopieren"), caption, link);
        connect(kopieren, &QPushButton::clicked, this, [this] {
            if (const auto mitschrift = m_besprechung->ungespeichert()) {
                QGuiApplication::clipboard()->clear();
                QGuiApplication::clipboard()->setText(*mitschrift);
            }
        });
        spalte->addWidget(kopieren, 0, Qt::AlignLeft);
    }
    return bereich;
}

void UebersichtView::laufzeitZeigen()
{
    if (!m_besprechung || m_besprechung->phase().art != BesprechungsPhase::Art::laeuft || !m_inhalt) {
        m_laufzeit.stop();
        return;
    }
    if (auto* zeile = m_inhalt->findChild<QLabel*>(QStringLiteral("besprechungLaeuft")))
        zeile->setText(laufzeitText(m_besprechung->phase()));
}

QStringList UebersichtView::texte() const
{
    QStringList alle;
    const auto widgets = m_inhalt->findChildren<QWidget*>();
    for (const QWidget* w : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
            alle << label->text();
        else if (const auto* knopf = qobject_cast<const QAbstractButton*>(w); knopf && !knopf->text().isEmpty())
            alle << knopf->text();
    }
    return alle;
}
