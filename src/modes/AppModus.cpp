/*
 * Keeps the per-application modes as JSON under one settings key and turns them into the mode for
 * a given application. wahlFuerVorderste asks the desktop for the focused application and passes
 * its id to wahl, which finds the assignment and has AppModusRegeln resolve its mode string.
 */
#include "AppModus.h"

#include "AppModusRegeln.h"
#include "core/AppSettings.h"
#include "core/JsonListe.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/Desktop.h"
#include "platform/EinstellungsSpeicher.h"

QList<AppModusZuordnung> AppModus::zuordnungen(const EinstellungsSpeicher& speicher)
{
    const auto daten = speicher.alsBytes(SettingsKey::appModi);
    if (!daten)
        return {};
    return JsonListe::lesen<AppModusZuordnung>(*daten).value_or(QList<AppModusZuordnung>());
}

void AppModus::speichern(EinstellungsSpeicher& speicher, const QList<AppModusZuordnung>& liste)
{
    speicher.setzen(SettingsKey::appModi, JsonListe::schreiben(liste));
}

ModusWahl AppModus::wahl(
    const EinstellungsSpeicher& speicher, const EigeneModiSpeicher& eigeneModi, const std::optional<QString>& appId)
{
    const auto zuordnung = AppModusRegeln::zuordnung(appId, zuordnungen(speicher));
    // The fixed id needs no custom modes, hence the empty list.
    if (!zuordnung)
        return AppModusRegeln::wahl(modusId(Mode::plus), {});
    // Read at key-down: the custom modes as this process knows them, no keyring call.
    const QList<EigenerModus> eigene
        = AppModusRegeln::eigenerModusId(zuordnung->modus) ? eigeneModi.bekannte() : QList<EigenerModus> {};
    return AppModusRegeln::wahl(zuordnung->modus, eigene);
}

ModusWahl AppModus::wahlFuerVorderste(
    const EinstellungsSpeicher& speicher, const EigeneModiSpeicher& eigeneModi, const Desktop& desktop)
{
    const auto vorne = desktop.fokussierteAnwendung();
    // An application without an id is treated like no application at all.
    if (!vorne || vorne->appId.isEmpty())
        return wahl(speicher, eigeneModi, std::nullopt);
    return wahl(speicher, eigeneModi, vorne->appId);
}
