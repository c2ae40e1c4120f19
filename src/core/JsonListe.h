#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <optional>

// Lists of records stored as one JSON array. Decoding is all or nothing: one record that
// does not decode makes the whole list unreadable, so a half-understood list is never used.
namespace JsonListe {

template<typename T> std::optional<QList<T>> lesen(const QByteArray& json)
{
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(json, &fehler);
    if (fehler.error != QJsonParseError::NoError || !dokument.isArray())
        return std::nullopt;
    QList<T> liste;
    for (const QJsonValue& eintrag : dokument.array()) {
        std::optional<T> wert = T::fromJson(eintrag);
        if (!wert)
            return std::nullopt;
        liste.append(std::move(*wert));
    }
    return liste;
}

template<typename T> QByteArray schreiben(const QList<T>& liste)
{
    QJsonArray array;
    for (const T& eintrag : liste)
        array.append(eintrag.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace JsonListe
