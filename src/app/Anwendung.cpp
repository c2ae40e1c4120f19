#include "Anwendung.h"

#include "core/AppSettings.h"
#include "core/KeychainHelper.h"
#include "platform/Log.h"
#include "platform/linux/JsonDefaultsStore.h"
#include "platform/linux/LibsecretItems.h"

Anwendung::Anwendung()
    : m_defaults(std::make_unique<JsonDefaultsStore>(JsonDefaultsStore::standardPath()))
    , m_schluesselbund(std::make_unique<LibsecretItems>())
{
    DefaultsStore::setStandard(m_defaults.get());
    KeychainHelper::setSpeicher(m_schluesselbund.get());
    m_settings = std::make_unique<AppSettings>(*m_defaults);
    qCInfo(lcApp).noquote() << QStringLiteral("Einstellungen: %1").arg(m_defaults->path());
}

Anwendung::~Anwendung()
{
    m_settings.reset();
    KeychainHelper::setSpeicher(nullptr);
    DefaultsStore::setStandard(nullptr);
}
