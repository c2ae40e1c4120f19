/*
 * Translates between stored engine ids and the enum through one table, searched in both
 * directions.
 */
#include "Erkennung.h"

#include <array>

namespace {

constexpr std::array<std::pair<const char*, VeloErkennung>, 5> ids {{
    {"live", VeloErkennung::live},
    {"parakeet", VeloErkennung::parakeet},
    {"whisperkit", VeloErkennung::whisperkit},
    {"apple", VeloErkennung::lokal},
    {"openai", VeloErkennung::openai},
}};

} // namespace

std::optional<VeloErkennung> veloErkennung(const QString& id)
{
    // Compared exactly, case included: "openai" is found, "OpenAI" is not.
    for (const auto& [name, erkennung] : ids)
        if (id == QLatin1StringView(name))
            return erkennung;
    return std::nullopt;
}

QString erkennungsId(VeloErkennung erkennung)
{
    for (const auto& [name, e] : ids)
        if (e == erkennung)
            return QLatin1StringView(name).toString();
    // An enumerator without a row in the table would end here with an empty id.
    return {};
}
