#pragma once

#include <QString>
#include <optional>

// The recognition engines the "sttEngine" setting names. The stored ids are kept as they
// have always been written: "apple" is the recogniser on this computer; "parakeet" and
// "whisperkit" name engines of other devices, known so that they read as "not here".
enum class VeloErkennung { live, parakeet, whisperkit, lokal, openai };

// The engine a stored id names; nothing for an id no engine has.
std::optional<VeloErkennung> veloErkennung(const QString& id);
// The id under which an engine is stored.
QString erkennungsId(VeloErkennung erkennung);
