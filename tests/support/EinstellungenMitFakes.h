#pragma once

#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"

#include <memory>

// A test's settings: a settings store and a keyring of fakes, and AppSettings on them.
class EinstellungenMitFakes {
protected:
    // All new, as on a computer that never ran Velodikt (in init()).
    void einstellungenFrisch()
    {
        speicherFrisch();
        settingsMachen();
    }
    // The store and the keyring alone, to be filled before the settings are made.
    void speicherFrisch()
    {
        einstellungenWeg();
        m_speicher = std::make_unique<FakeEinstellungsSpeicher>();
        m_geheimnisse = std::make_unique<FakeSecretItems>();
        m_schluesselbund = std::make_unique<Schluesselbund>(*m_geheimnisse);
    }
    void settingsMachen() { m_settings = std::make_unique<AppSettings>(*m_speicher, *m_schluesselbund); }
    // Users of the settings go first.
    void einstellungenWeg()
    {
        m_settings.reset();
        m_schluesselbund.reset();
        m_geheimnisse.reset();
        m_speicher.reset();
    }

    std::unique_ptr<FakeEinstellungsSpeicher> m_speicher;
    std::unique_ptr<FakeSecretItems> m_geheimnisse;
    std::unique_ptr<Schluesselbund> m_schluesselbund;
    std::unique_ptr<AppSettings> m_settings;
};
