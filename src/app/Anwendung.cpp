#include "Anwendung.h"

#include "BesprechungsDesktop.h"
#include "LinuxEngineFabrik.h"
#include "SelektionsWerkzeuge.h"
#include "TraySymbol.h"
#include "UebergangsAnzeigen.h"
#include "audio/AudioRecorder.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/Schluesselbund.h"
#include "hotkeys/HotkeyManager.h"
#include "modes/EigeneModiSpeicher.h"
#include "output/PasteService.h"
#include "platform/Arbeiter.h"
#include "platform/AudioSystem.h"
#include "platform/Desktop.h"
#include "platform/Ebene.h"
#include "platform/EinstellungsSpeicher.h"
#include "platform/Log.h"
#include "platform/Plattform.h"
#include "platform/SecretItems.h"
#include "platform/Signalton.h"
#include "platform/Spracherkennung.h"
#include "platform/Sprachsynthese.h"
#include "platform/Tastatur.h"
#include "platform/Tastenbeschriftung.h"
#include "platform/Wiedergabe.h"
#include "recognition/GeraeteErkennung.h"
#include "rewrite/UmschreibKette.h"
#include "selection/AuswahlLeser.h"
#include "ui/EbenenOverlay.h"
#include "ui/EinstellungsFenster.h"
#include "ui/EngineAnzeige.h"
#include "ui/LiveOverlay.h"
#include "ui/OverlayFenster.h"
#include "ui/PegelAnzeige.h"
#include "ui/UebersichtView.h"
#include "vocabulary/KorrekturBeobachter.h"
#include "vocabulary/WortVorschlaege.h"
#include "vocabulary/WortlistenSync.h"

#include <QApplication>
#include <QEventLoop>
#include <QMap>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <QTimer>

namespace {

// A Wayland desktop without layers: a window of ours would be placed like any other and
// take the focus from the one dictated into, so nothing is shown.
class OhneOverlay final : public Schwebefenster {
public:
    void verbergen() override { }
    void mausAnnehmen(bool) override { }
    int natuerlicheBreite() override { return 0; }
    void zeigen(const QRect&) override { }
};

} // namespace

Anwendung::Anwendung()
    : m_speicher(Plattform::einstellungen())
    , m_geheimnisse(Plattform::geheimnisse())
    , m_schluesselbund(std::make_unique<Schluesselbund>(*m_geheimnisse))
    , m_eigeneModi(std::make_unique<EigeneModiSpeicher>(*m_schluesselbund))
{
    m_settings = std::make_unique<AppSettings>(*m_speicher, *m_schluesselbund);
    qCInfo(lcApp).noquote() << QStringLiteral("Einstellungen: %1").arg(Plattform::einstellungsDatei());

    m_netz = std::make_unique<QNetworkAccessManager>();
    m_audio = Plattform::audio();
    m_erkennung = std::make_unique<GeraeteErkennung>(Plattform::sprachmodelle());
    m_recorder = std::make_unique<AudioRecorder>(*m_audio);
    m_pegel = std::make_unique<PegelAnzeige>();
    m_anzeige = std::make_unique<EngineAnzeige>(*m_pegel);
    m_fabrik = std::make_unique<LinuxEngineFabrik>(*m_netz, *m_erkennung, *m_audio, *m_settings);
    m_umschreibKette = std::make_unique<UmschreibKette>(*m_fabrik, *m_settings, *m_schluesselbund);
    m_plattform = Plattform::fuerSitzung();
    m_hinweise = std::make_unique<HinweisWeiterleitung>();
    m_wortlistenSync = std::make_unique<WortlistenSync>(*m_speicher, *m_settings);
    m_vorschlaege = std::make_unique<WortVorschlaege>(*m_speicher, *m_settings, *m_hinweise);
    m_korrektur = std::make_unique<KorrekturBeobachter>(m_plattform->desktop(), *m_settings, *m_vorschlaege);
    m_ausgabe = std::make_unique<PasteService>(m_plattform->desktop(), *m_settings, *m_hinweise, *m_korrektur);
    m_engine = std::make_unique<DictationEngine>(
        *m_recorder, *m_fabrik, *m_umschreibKette, *m_ausgabe, *m_anzeige, *m_settings, *m_schluesselbund);
    m_wiedergabe = Plattform::wiedergabe();
    m_signalton = Plattform::signalton([] { QApplication::beep(); });
    m_stimme = Plattform::stimme();
    m_auswahlLeser = std::make_unique<AuswahlLeser>(m_plattform->desktop());
    m_vorleser = std::make_unique<Vorleser>(*m_auswahlLeser, *m_wiedergabe, *m_signalton, *m_hinweise, *m_settings,
        *m_schluesselbund, *m_netz, m_stimme.get());
    m_umschreiber = std::make_unique<AuswahlUmschreiber>(*m_engine, *m_umschreibKette, *m_speicher, *m_eigeneModi,
        *m_ausgabe, *m_auswahlLeser, *m_signalton, *m_hinweise);

    // An hour of meeting as 16-bit mono is about 345 MB, not the 1.4 GB of float stereo.
    m_besprechungsRecorder = std::make_unique<AudioRecorder>(*m_audio);
    m_besprechungsRecorder->setAblage({AudioDateiArt::pcm16Mono, QStringLiteral("besprechung-")});
    m_besprechungsDesktop = std::make_unique<BesprechungsDesktop>();
    m_besprechung = std::make_unique<Besprechung>(
        *m_besprechungsRecorder, *m_fabrik, *m_settings, *m_schluesselbund,
        [kette = m_umschreibKette.get()](QString text, Mode mode, QString prompt) {
            return kette->umschreiben(std::move(text), mode, std::move(prompt));
        },
        *m_besprechungsDesktop);
}

void Anwendung::einschraenkungZeigen(const QStringList& fehlt)
{
    for (const QString& text : fehlt)
        qCWarning(lcApp).noquote() << text;
    // Said once in the overlay too, where there is one.
    if (!fehlt.isEmpty() && m_hinweise && m_plattform->hinweiseSichtbar())
        m_hinweise->hinweis(
            OverlayHinweis {fehlt.join(QLatin1Char(' ')), QStringLiteral("dialog-warning"), std::nullopt},
            std::chrono::seconds(10), {});
}

void Anwendung::starten()
{
    // Right Super reads the custom modes at key-down; they are in memory by then.
    [[maybe_unused]] auto modi = m_eigeneModi->vorladen();
    // The speech model is not loaded here: it loads when a key goes down, and goes again
    // after a few minutes without use.
    m_wortlistenSync->start();

    // On the screen of the window being dictated into (or of the pointer).
    auto bildschirm = [desktop = &m_plattform->desktop()] {
        const std::optional<QRect> fenster = desktop->fensterRahmen();
        return LiveOverlay::bildschirmBei(fenster ? std::optional(fenster->center()) : std::nullopt);
    };
    m_overlay = std::make_unique<LiveOverlay>(
        *m_engine, *m_anzeige, *m_pegel, *m_settings,
        [flaeche = m_plattform->overlay()](LiveOverlay& overlay) -> std::unique_ptr<Schwebefenster> {
            if (flaeche.art == OverlayFlaeche::Art::fenster)
                return std::make_unique<OverlayFenster>(overlay, flaeche.durchsichtig(), flaeche.eingabeFlaeche);
            if (flaeche.ebene->verfuegbar())
                return std::make_unique<EbenenOverlay>(overlay, *flaeche.ebene);
            return std::make_unique<OhneOverlay>();
        },
        bildschirm);
    m_hinweise->setZiel(m_overlay.get());

    UebersichtView::Aktionen aktionen;
    aktionen.beenden = [] { QApplication::quit(); };
    aktionen.einstellungenOeffnen = [this] {
        if (m_traySymbol)
            m_traySymbol->uebersicht().close();
        einstellungenOeffnen();
    };
    m_traySymbol = std::make_unique<TraySymbol>(*m_engine, Plattform::trayEintrag(),
        std::make_unique<UebersichtView>(*m_engine, *m_settings, *m_speicher, m_plattform->desktop(),
            m_plattform->tastatur().beschriftung(), std::move(aktionen), m_besprechung.get(), m_vorschlaege.get()),
        m_besprechung.get());

    m_aktionen = std::make_unique<SelektionsWerkzeuge>(*m_vorleser, *m_umschreiber);
    m_hotkeys = std::make_unique<HotkeyManager>(m_plattform->tastatur(), *m_engine, m_plattform->desktop(), *m_settings,
        *m_speicher, *m_eigeneModi, *m_aktionen);
    m_hotkeys->install();

    // A dictation that failed for want of a speech model or key points the way to the settings.
    QObject::connect(m_engine.get(), &DictationEngine::einrichtungNoetig, m_engine.get(), [this](const QString& text) {
        m_hinweise->hinweis({text, QStringLiteral("dialog-warning"), QStringLiteral("Einstellungen")},
            std::chrono::seconds(8), [this] { einstellungenOeffnen(); });
    });
    // A click on the listening pill ends the dictation; the held key's release then does nothing.
    m_overlay->setBeimKlick([this] {
        if (!m_hotkeys)
            return;
        m_hotkeys->setActivePushToTalk(std::nullopt);
        m_engine->stopAndProcess();
    });
    m_plattform->einschraenkungenMelden([this](const QStringList& fehlt) { einschraenkungZeigen(fehlt); });
    qCInfo(lcApp) << "Velodikt bereit";
}

void Anwendung::uebersichtZeigen()
{
    if (m_traySymbol && !m_traySymbol->uebersicht().isVisible())
        m_traySymbol->uebersichtUmschalten();
}

void Anwendung::einstellungenOeffnen()
{
    if (!m_einstellungen) {
        m_einstellungen = std::make_unique<EinstellungsFenster>(*m_settings, *m_speicher, *m_schluesselbund,
            *m_eigeneModi, m_plattform->desktop(), m_plattform->tastatur().beschriftung(),
            AllgemeinSeite::Modelle {
                [fabrik = m_fabrik.get()](const QString& language) { return fabrik->modellOrdner(language); },
                [fabrik = m_fabrik.get()](const QString& language) { return fabrik->modellVorhanden(language); }});
        m_einstellungen->allgemein()->syncFolgen(*m_wortlistenSync);
    }
    m_einstellungen->oeffnen();
    qCInfo(lcApp) << "Einstellungen geöffnet";
}

void Anwendung::pttBefehl(const QString& befehl, const QString& modus)
{
    static const QMap<QString, HotkeyManager::Befehl> befehle {
        {QStringLiteral("start"), HotkeyManager::Befehl::start},
        {QStringLiteral("stop"), HotkeyManager::Befehl::stop},
        {QStringLiteral("toggle"), HotkeyManager::Befehl::umschalten},
        {QStringLiteral("cancel"), HotkeyManager::Befehl::abbrechen},
    };
    const auto it = befehle.constFind(befehl);
    const std::optional<Mode> mode = modusAusId(modus);
    if (!m_hotkeys || it == befehle.cend() || (!mode && modus != QStringLiteral("app")))
        return;
    qCInfo(lcHotkeys).noquote() << QStringLiteral("Befehl ptt %1 (%2)").arg(befehl, modus);
    m_hotkeys->befehl(*it, mode);
}

void Anwendung::ausstehendeAusgabenAbwarten()
{
    // Watches for corrections end now, unjudged; one may still wait for its answer from
    // the accessibility interface, which has its own deadline.
    m_korrektur->beenden();
    // A desktop may keep our bindings, which do nothing without us.
    m_plattform->beenden();
    const auto ruhig
        = [this] { return !m_ausgabe->beschaeftigt() && !m_korrektur->beobachtet() && !m_plattform->beschaeftigt(); };
    if (ruhig())
        return;
    QEventLoop warten;
    const auto vielleichtFertig = [&] {
        if (ruhig())
            warten.quit();
    };
    QObject::connect(m_ausgabe.get(), &PasteService::ruhig, &warten, vielleichtFertig);
    QObject::connect(m_korrektur.get(), &KorrekturBeobachter::beobachtungBeendet, &warten, vielleichtFertig);
    QObject::connect(m_plattform.get(), &Plattform::ruhig, &warten, vielleichtFertig);
    // Restoring waits for the target to fetch the text, three seconds at most.
    QTimer::singleShot(3500, &warten, &QEventLoop::quit);
    warten.exec();
}

Anwendung::~Anwendung()
{
    m_einstellungen.reset();
    m_hotkeys.reset();
    m_traySymbol.reset();
    m_overlay.reset();
    m_aktionen.reset();
    m_besprechung.reset();
    m_besprechungsDesktop.reset();
    m_besprechungsRecorder.reset();
    m_umschreiber.reset();
    m_vorleser.reset();
    m_auswahlLeser.reset();
    m_stimme.reset();
    m_signalton.reset();
    m_wiedergabe.reset();
    m_engine.reset();
    // A live recogniser told to stop, or a model still loading, uses the recogniser: they end
    // before it goes.
    if (!Arbeiter::abwarten(std::chrono::seconds(10)))
        qCWarning(lcApp) << "Erkennung endet nicht – Velodikt beendet sich trotzdem";
    m_umschreibKette.reset();
    m_recorder.reset();
    m_settings.reset();
    m_eigeneModi.reset();
    // Keyring reads and writes run on the pool's threads; a read still running after this
    // is waited for by the keyring's end, and later ones find nothing.
    QThreadPool::globalInstance()->waitForDone(3000);
    m_schluesselbund.reset();
    m_geheimnisse.reset();
}
