#include "Anwendung.h"

#include "LinuxEngineFabrik.h"
#include "UebergangsAnzeigen.h"
#include "audio/AudioRecorder.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/KeychainHelper.h"
#include "output/PasteService.h"
#include "platform/Log.h"
#include "platform/linux/JsonDefaultsStore.h"
#include "platform/linux/LibsecretItems.h"
#include "platform/linux/PocketSphinxErkennung.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/X11Desktop.h"
#include "ui/EngineAnzeige.h"
#include "ui/PegelAnzeige.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

Anwendung::Anwendung()
    : m_defaults(std::make_unique<JsonDefaultsStore>(JsonDefaultsStore::standardPath()))
    , m_schluesselbund(std::make_unique<LibsecretItems>())
{
    DefaultsStore::setStandard(m_defaults.get());
    KeychainHelper::setSpeicher(m_schluesselbund.get());
    m_settings = std::make_unique<AppSettings>(*m_defaults);
    qCInfo(lcApp).noquote() << QStringLiteral("Einstellungen: %1").arg(m_defaults->path());

    m_netz = std::make_unique<QNetworkAccessManager>();
    m_audio = std::make_unique<PulseAudioSystem>();
    m_erkennung = std::make_unique<PocketSphinxErkennung>();
    m_recorder = std::make_unique<AudioRecorder>(*m_audio);
    m_pegel = std::make_unique<PegelAnzeige>();
    m_anzeige = std::make_unique<EngineAnzeige>(*m_pegel);
    m_fabrik = std::make_unique<LinuxEngineFabrik>(*m_netz, *m_erkennung, *m_settings);
    m_desktop = std::make_unique<X11Desktop>();
    m_hinweise = std::make_unique<HinweisImLog>();
    m_korrektur = std::make_unique<OhneKorrekturBeobachtung>();
    m_ausgabe = std::make_unique<PasteService>(*m_desktop, *m_hinweise, *m_korrektur);
    m_engine = std::make_unique<DictationEngine>(*m_recorder, *m_fabrik, *m_ausgabe, *m_anzeige, *m_settings);
}

void Anwendung::ausstehendeAusgabenAbwarten()
{
    if (!m_ausgabe->beschaeftigt())
        return;
    QEventLoop warten;
    QObject::connect(m_ausgabe.get(), &PasteService::ruhig, &warten, &QEventLoop::quit);
    QTimer::singleShot(2000, &warten, &QEventLoop::quit);
    warten.exec();
}

Anwendung::~Anwendung()
{
    m_engine.reset();
    m_recorder.reset();
    m_settings.reset();
    KeychainHelper::setSpeicher(nullptr);
    DefaultsStore::setStandard(nullptr);
}
