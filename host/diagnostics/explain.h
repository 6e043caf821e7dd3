// `merovane explain` and the settings warnings of the generating commands:
// the settings diagnostics written for people (text) and for tools (JSON).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "diagnostics/diagnostics.h"

// Writes the explanation of the settings file at `path` as the library reads
// it in this locale: text, or one JSON document when `json`. Throws
// ini::LoadError (naming the file and the reason) when an existing file
// cannot be read, HostError when the path is not valid UTF-8.
void RunExplain(const std::string& path, bool json, std::ostream& out);

// For generate and preview: writes every finding about the settings file at
// `path` to `err`, one "merovane: warning: FILE:LINE: …" line each. Writes
// nothing without a path or when the file cannot be read, since the
// generation itself reports that.
void WarnAboutSettings(const std::optional<std::string>& path, std::ostream& err);

void WriteExplanationText(const SettingsExplanation& explanation, std::ostream& out);
void WriteExplanationJson(const SettingsExplanation& explanation, std::ostream& out);

// "FILE:LINE: " (or "FILE: byte N: ", or "FILE: ") for a finding.
std::string FindingPlace(const SettingsExplanation& explanation, const SettingsFinding& finding);

// Registers `explain SETTINGS [--json]` on the host's command line.
namespace CLI {
class App;
}
void AddExplainCommand(CLI::App& app);
