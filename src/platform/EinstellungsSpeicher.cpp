/*
 * Builds the typed reads on the virtual wert(): each fetches the variant and hands out its content
 * only when the type matches exactly.
 */
#include "EinstellungsSpeicher.h"

namespace {
template<typename T> std::optional<T> als(const EinstellungsWert& wert)
{
    // Nothing is converted: a stored text "true" read through alsBool() gives nothing, just like
    // an absent key.
    if (const T* t = std::get_if<T>(&wert))
        return *t;
    return std::nullopt;
}
} // namespace

std::optional<bool> EinstellungsSpeicher::alsBool(const QString& key) const
{
    return als<bool>(wert(key));
}
std::optional<QString> EinstellungsSpeicher::alsText(const QString& key) const
{
    return als<QString>(wert(key));
}
std::optional<QStringList> EinstellungsSpeicher::alsListe(const QString& key) const
{
    return als<QStringList>(wert(key));
}
std::optional<QByteArray> EinstellungsSpeicher::alsBytes(const QString& key) const
{
    return als<QByteArray>(wert(key));
}
