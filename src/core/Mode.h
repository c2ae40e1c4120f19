#pragma once

#include <QString>
#include <array>
#include <optional>

// The six dictation modes, in the order they are listed everywhere.
enum class Mode { normal, plus, aufmass, emoji, polnisch, eigen };

inline constexpr std::array<Mode, 6> alleModes {
    Mode::normal, Mode::plus, Mode::aufmass, Mode::emoji, Mode::polnisch, Mode::eigen};

// The identifier: "normal", "plus", …
QString modusId(Mode mode);
// Exactly the six identifiers, case-sensitive.
std::optional<Mode> modusAusId(QStringView modusId);
// "Velo", "Velo Plus", "Aufmaß", "Emoji Mode", "Polnisch", "Eigener Modus"
QString displayName(Mode mode);

// The system prompt for the language model of a built-in mode; empty for normal and eigen.
QString rewritePrompt(Mode mode);
// The prompt around a user's own instruction: head, the trimmed instruction, tail; empty
// when the instruction is blank.
QString eigenerPrompt(const QString& anweisung);

// The mode really used: eigen without an instruction (blank counts as none) is normal.
Mode wirksam(Mode mode, const std::optional<QString>& eigeneAnweisung);
