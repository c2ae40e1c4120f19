/*
 * Checks a mode for the editor and converts it to and from JSON. The two checks are separate:
 * sichernHinweis() judges content and lengths, while fromJson() only requires four strings and a
 * readable id. A record that fromJson() accepts can therefore still be blank or too long, and
 * whoever loads it must test that.
 */
#include "EigenerModus.h"

#include "core/Text.h"

std::optional<QString> EigenerModus::sichernHinweis() const
{
    const QString n = name.trimmed();
    // Trimmed only for the checks; the members, and so toJson(), keep surrounding spaces.
    const QString a = anweisung.trimmed();
    if (n.isEmpty() && a.isEmpty())
        return QStringLiteral("Name und Anweisung fehlen");
    if (n.isEmpty())
        return QStringLiteral("Name fehlt");
    if (a.isEmpty())
        return QStringLiteral("Anweisung fehlt");
    // Stricter than the limit for stored data: a name of 12 characters is refused here but still
    // loads, because up to 14 are accepted there.
    if (Text::zeichenAnzahl(n) > maxNameBearbeiten)
        return QStringLiteral("Name zu lang – höchstens %1 Zeichen").arg(maxNameBearbeiten);
    if (Text::zeichenAnzahl(a) > maxAnweisung)
        return QStringLiteral("Anweisung zu lang – höchstens %1 Zeichen").arg(maxAnweisung);
    return std::nullopt;
}

QJsonObject EigenerModus::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), Text::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("anweisung"), anweisung},
    };
}

std::optional<EigenerModus> EigenerModus::fromJson(const QJsonValue& json)
{
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue symbol = o.value(QStringLiteral("symbol"));
    const QJsonValue anweisung = o.value(QStringLiteral("anweisung"));
    if (!json.isObject() || !id.isString() || !name.isString() || !symbol.isString() || !anweisung.isString())
        return std::nullopt;
    // Text that is no UUID rejects the whole record, rather than leaving it with the fresh id a
    // new EigenerModus gets.
    const auto uuid = Text::uuid(id.toString());
    if (!uuid)
        return std::nullopt;
    EigenerModus modus;
    modus.id = *uuid;
    modus.name = name.toString();
    modus.symbol = symbol.toString();
    modus.anweisung = anweisung.toString();
    return modus;
}
