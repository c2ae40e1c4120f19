#include "AppModus.h"

#include "AppModusRegeln.h"
#include "core/AppSettings.h"
#include "core/JsonListe.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/DefaultsStore.h"
#include "platform/Desktop.h"

QList<AppModusZuordnung> AppModus::zuordnungen(const DefaultsStore& defaults)
{
    const auto daten = defaults.alsBytes(SettingsKey::appModi);
    if (!daten)
        return {};
    return JsonListe::lesen<AppModusZuordnung>(*daten).value_or(QList<AppModusZuordnung>());
}

void AppModus::speichern(DefaultsStore& defaults, const QList<AppModusZuordnung>& liste)
{
    defaults.setzen(SettingsKey::appModi, JsonListe::schreiben(liste));
}

ModusWahl AppModus::wahl(
    const DefaultsStore& defaults, const EigeneModiSpeicher& eigeneModi, const std::optional<QString>& appId)
{
    const auto zuordnung = AppModusRegeln::zuordnung(appId, zuordnungen(defaults));
    if (!zuordnung)
        return AppModusRegeln::wahl(modusId(Mode::plus), {});
    // Read at key-down: the custom modes as this process knows them, no keyring call.
    const QList<EigenerModus> eigene
        = AppModusRegeln::eigenerModusId(zuordnung->modus) ? eigeneModi.bekannte() : QList<EigenerModus> {};
    return AppModusRegeln::wahl(zuordnung->modus, eigene);
}

ModusWahl AppModus::wahlFuerVorderste(
    const DefaultsStore& defaults, const EigeneModiSpeicher& eigeneModi, const Desktop& desktop)
{
    const auto vorne = desktop.fokussierteAnwendung();
    if (!vorne || vorne->appId.isEmpty())
        return wahl(defaults, eigeneModi, std::nullopt);
    return wahl(defaults, eigeneModi, vorne->appId);
}
