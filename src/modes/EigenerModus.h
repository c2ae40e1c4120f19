#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A mode the user defined: a short name and a free instruction for the language model.
struct EigenerModus {
    static constexpr int maxAnzahl = 8;
    static constexpr int maxNameGespeichert = 14;
    static constexpr int maxNameBearbeiten = 10;
    static constexpr int maxAnweisung = 800;

    QUuid id = QUuid::createUuid();
    QString name;
    QString symbol = QStringLiteral("wand.and.stars");
    QString anweisung;

    bool operator==(const EigenerModus&) const = default;

    // Why the editor may not save this record yet, or nothing when it may.
    std::optional<QString> sichernHinweis() const;

    QJsonObject toJson() const;
    // Nothing when a key is missing, a value has the wrong type or the id is no UUID.
    static std::optional<EigenerModus> fromJson(const QJsonValue& json);
};
