/*
 * Converts one assignment to a JSON object and back, under the same four keys in both directions;
 * `appId` is stored as "bundleID", so a renamed key must change in both methods.
 */
#include "AppModusZuordnung.h"

#include "core/Text.h"

QJsonObject AppModusZuordnung::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), Text::uuidText(id)},
        {QStringLiteral("bundleID"), appId},
        {QStringLiteral("appName"), appName},
        {QStringLiteral("modus"), modus},
    };
}

std::optional<AppModusZuordnung> AppModusZuordnung::fromJson(const QJsonValue& json)
{
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue appId = o.value(QStringLiteral("bundleID"));
    const QJsonValue appName = o.value(QStringLiteral("appName"));
    const QJsonValue modus = o.value(QStringLiteral("modus"));
    // toObject() gives an empty object for anything else and a missing key reads as undefined, so
    // isString() catches both; empty strings pass.
    if (!json.isObject() || !id.isString() || !appId.isString() || !appName.isString() || !modus.isString())
        return std::nullopt;
    const auto uuid = Text::uuid(id.toString());
    if (!uuid)
        return std::nullopt;
    AppModusZuordnung z;
    z.id = *uuid;
    z.appId = appId.toString();
    z.appName = appName.toString();
    z.modus = modus.toString();
    return z;
}
