#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// One application with the mode the rewrite key uses in it.
struct AppModusZuordnung {
    QUuid id = QUuid::createUuid();
    // Compared exactly, case-sensitive.
    QString appId;
    QString appName;
    // "plus", "aufmass", "emoji", "polnisch", "normal" or "eigen:<UUID>".
    QString modus = QStringLiteral("plus");

    bool operator==(const AppModusZuordnung&) const = default;

    QJsonObject toJson() const;
    // Nothing when a key is missing, a value has the wrong type or the id is no UUID.
    static std::optional<AppModusZuordnung> fromJson(const QJsonValue& json);
};
