#include "DefaultsStore.h"

namespace {
DefaultsStore* standardStore = nullptr;

template<typename T> std::optional<T> als(const DefaultsValue& wert)
{
    if (const T* t = std::get_if<T>(&wert))
        return *t;
    return std::nullopt;
}
} // namespace

std::optional<bool> DefaultsStore::boolValue(const QString& key) const
{
    return als<bool>(object(key));
}
std::optional<QString> DefaultsStore::string(const QString& key) const
{
    return als<QString>(object(key));
}
std::optional<QStringList> DefaultsStore::stringArray(const QString& key) const
{
    return als<QStringList>(object(key));
}
std::optional<QByteArray> DefaultsStore::data(const QString& key) const
{
    return als<QByteArray>(object(key));
}

DefaultsStore& DefaultsStore::standard()
{
    Q_ASSERT_X(standardStore, "DefaultsStore::standard", "no defaults store installed");
    return *standardStore;
}

void DefaultsStore::setStandard(DefaultsStore* store)
{
    standardStore = store;
}
