/*
 * Typed reads on top of wert(): the value comes back only if the variant holds exactly the
 * requested type. Nothing is converted, so any other alternative, std::monostate included, gives
 * nullopt.
 */
#include "DefaultsStore.h"

namespace {
template<typename T> std::optional<T> als(const DefaultsValue& wert)
{
    if (const T* t = std::get_if<T>(&wert))
        return *t;
    return std::nullopt;
}
} // namespace

std::optional<bool> DefaultsStore::alsBool(const QString& key) const
{
    return als<bool>(wert(key));
}
std::optional<QString> DefaultsStore::alsText(const QString& key) const
{
    return als<QString>(wert(key));
}
std::optional<QStringList> DefaultsStore::alsListe(const QString& key) const
{
    return als<QStringList>(wert(key));
}
std::optional<QByteArray> DefaultsStore::alsBytes(const QString& key) const
{
    return als<QByteArray>(wert(key));
}
