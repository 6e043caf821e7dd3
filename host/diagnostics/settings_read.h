// The eight settings as the library reads them, for the summary, the
// gallery's captions and the choice of shading. Read with the library's own
// reader (ini/) and the locale's decimal separator, so what is shown is what
// the library generated with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup.h"

// The settings in `settings_path` (none: the built-in defaults). Throws
// HostError with the reader's reason when an existing file cannot be read.
settings::SetupValues ReadSettings(const std::optional<std::string>& settings_path);

// The eight settings as "Type 1", "Aspect rate 0", … "Crystallized 1", in
// the file's order and spelling, floats in the shortest text that reads back
// to the same value.
std::vector<std::string> SettingsItems(const settings::SetupValues& settings);

// `items` joined with " · ", `per_line` to a line.
std::vector<std::string> JoinSettings(const std::vector<std::string>& items, std::size_t per_line);
