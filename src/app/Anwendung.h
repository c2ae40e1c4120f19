#pragma once

#include <QStringList>
#include <memory>

class QString;

class AppSettings;
class AudioRecorder;
class AudioSystem;
class AuswahlUmschreiber;
class Besprechung;
class BesprechungsDesktop;
class DictationEngine;
class EigeneModiSpeicher;
class EinstellungsFenster;
class EngineAnzeige;
class HinweisWeiterleitung;
class HotkeyManager;
class EinstellungsSpeicher;
class LinuxEngineFabrik;
class UmschreibKette;
class LiveOverlay;
class TraySymbol;
class KorrekturBeobachter;
class WortVorschlaege;
class WortlistenSync;
class PasteService;
class Plattform;
class PegelAnzeige;
class QNetworkAccessManager;
class Schluesselbund;
class SecretItems;
class SelektionsWerkzeuge;
class Signalton;
class Spracherkennung;
class Sprachsynthese;
class Wiedergabe;
class AuswahlLeser;
class Vorleser;

// The composition root: builds every shared service once, the platform's from Plattform.
class Anwendung {
public:
    Anwendung();
    ~Anwendung();
    Anwendung(const Anwendung&) = delete;
    Anwendung& operator=(const Anwendung&) = delete;

    // The launch: overlay, tray item, keys. Afterwards Velodikt is ready.
    void starten();

    // Opens the overview (a second start of Velodikt asks for it).
    void uebersichtZeigen();
    // Opens the settings window in front (`velodikt settings` asks for it).
    void einstellungenOeffnen();
    // `velodikt ptt start|stop|toggle|cancel`, mode "app" or a mode's identifier.
    void pttBefehl(const QString& befehl, const QString& modus);

    // At quit: keeps serving the clipboard until a pending paste is done and ends the
    // watches for corrections (three and a half seconds at most).
    void ausstehendeAusgabenAbwarten();

private:
    // What this desktop cannot do, said once at the start.
    void einschraenkungZeigen(const QStringList& fehlt);
    std::unique_ptr<EinstellungsSpeicher> m_speicher;
    std::unique_ptr<SecretItems> m_geheimnisse;
    std::unique_ptr<Schluesselbund> m_schluesselbund;
    std::unique_ptr<EigeneModiSpeicher> m_eigeneModi;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<QNetworkAccessManager> m_netz;
    std::unique_ptr<AudioSystem> m_audio;
    std::unique_ptr<Spracherkennung> m_erkennung;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<PegelAnzeige> m_pegel;
    std::unique_ptr<EngineAnzeige> m_anzeige;
    std::unique_ptr<LinuxEngineFabrik> m_fabrik;
    std::unique_ptr<UmschreibKette> m_umschreibKette;
    // The session's desktop, keys and overlay surface, before all that use them.
    std::unique_ptr<Plattform> m_plattform;
    std::unique_ptr<HinweisWeiterleitung> m_hinweise;
    std::unique_ptr<WortlistenSync> m_wortlistenSync;
    std::unique_ptr<WortVorschlaege> m_vorschlaege;
    std::unique_ptr<KorrekturBeobachter> m_korrektur;
    std::unique_ptr<PasteService> m_ausgabe;
    std::unique_ptr<DictationEngine> m_engine;
    std::unique_ptr<LiveOverlay> m_overlay;
    std::unique_ptr<TraySymbol> m_traySymbol;
    std::unique_ptr<Wiedergabe> m_wiedergabe;
    std::unique_ptr<Signalton> m_signalton;
    std::unique_ptr<Sprachsynthese> m_stimme;
    std::unique_ptr<AuswahlLeser> m_auswahlLeser;
    std::unique_ptr<Vorleser> m_vorleser;
    std::unique_ptr<AuswahlUmschreiber> m_umschreiber;
    std::unique_ptr<AudioRecorder> m_besprechungsRecorder; // apart from the dictation's
    std::unique_ptr<BesprechungsDesktop> m_besprechungsDesktop;
    std::unique_ptr<Besprechung> m_besprechung;
    std::unique_ptr<SelektionsWerkzeuge> m_aktionen;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<EinstellungsFenster> m_einstellungen; // made when first opened
};
