#include "AppModus.h"

#include "AppModusRegeln.h"
#include "core/AppSettings.h"
#include "core/EigeneModiSpeicher.h"
#include "platform/DefaultsStore.h"
#include "platform/Desktop.h"

#include <QJsonArray>
#include <QJsonDocument>

QList<AppModusZuordnung> AppModus::zuordnungen()
{
    const auto daten = DefaultsStore::standard().data(SettingsKey::appModi);
    if (!daten)
        return {};
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(*daten, &fehler);
    if (fehler.error != QJsonParseError::NoError || !dokument.isArray())
        return {};
    QList<AppModusZuordnung> liste;
    for (const QJsonValue& eintrag : dokument.array()) {
        auto zuordnung = AppModusZuordnung::fromJson(eintrag);
        if (!zuordnung)
            return {};
        liste.append(*zuordnung);
    }
    return liste;
}

void AppModus::speichern(const QList<AppModusZuordnung>& liste)
{
    QJsonArray array;
    for (const AppModusZuordnung& zuordnung : liste)
        array.append(zuordnung.toJson());
    DefaultsStore::standard().setObject(SettingsKey::appModi, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

ModusWahl AppModus::wahl(const std::optional<QString>& bundleID)
{
    const auto zuordnung = AppModusRegeln::zuordnung(bundleID, zuordnungen());
    if (!zuordnung)
        return AppModusRegeln::wahl(rawValue(Mode::plus), {});
    // The keychain is only asked when a custom mode is named.
    const QList<EigenerModus> eigene
        = AppModusRegeln::eigenerModusId(zuordnung->modus) ? EigeneModiSpeicher::laden() : QList<EigenerModus> {};
    return AppModusRegeln::wahl(zuordnung->modus, eigene);
}

ModusWahl AppModus::wahlFuerVorderste(const Desktop& desktop)
{
    const auto vorne = desktop.frontmostApplication();
    if (!vorne || vorne->bundleIdentifier.isEmpty())
        return wahl(std::nullopt);
    return wahl(vorne->bundleIdentifier);
}
