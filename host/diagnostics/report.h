// The settings diagnostics written out: for people (`explain`), for tools
// (`explain --json`), and as the warnings of the generating commands.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "diagnostics/diagnostics.h"

void WriteExplanationText(const SettingsExplanation& explanation, std::ostream& out);
void WriteExplanationJson(const SettingsExplanation& explanation, std::ostream& out);

// For generate and preview: writes every finding of `explanation` to `err`,
// one "merovane: warning: FILE:LINE: …" line each. Writes nothing without an
// explanation (no settings file: the built-in defaults).
void WarnAboutSettings(const std::optional<SettingsExplanation>& explanation, std::ostream& err);

// "FILE:LINE: " (or "FILE: byte N: ", or "FILE: ") for a finding.
std::string FindingPlace(const SettingsExplanation& explanation, const SettingsFinding& finding);
