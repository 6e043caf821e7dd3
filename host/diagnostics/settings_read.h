// The settings file as the library reads it, for the summary, the gallery's
// captions, the choice of shading and the warnings of the generating
// commands: one read of the file gives both the values and the findings.
// Read with the library's own reader and the locale's decimal separator, so
// what is shown is what the library generated with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "setup.h"

// The explanation of the settings file at `settings_path`, its values and
// findings; none without a path (the built-in defaults). Throws HostError
// with the reader's reason when an existing file cannot be read.
std::optional<SettingsExplanation> ReadSettings(const std::optional<std::string>& settings_path);

// The eight settings as "Type 1", "Aspect rate 0", … "Crystallized 1", in
// the file's order and spelling, floats in the shortest text that reads back
// to the same value.
std::vector<std::string> SettingsItems(const settings::SetupValues& settings);

// `items` joined with " · ", `per_line` to a line.
std::vector<std::string> JoinSettings(const std::vector<std::string>& items, std::size_t per_line);
