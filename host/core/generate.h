// One generation through the library's export.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/grid_record.h"
#include "core/plugin_library.h"

// Calls PluginExecKZ3 with `settings_path` (UTF-8 as the command line gave
// it; none: the built-in defaults) into `grid`. Throws HostError with the
// library's message when the settings file cannot be read.
void Generate(const PluginLibrary& library, const std::optional<std::string>& settings_path, GridRecord& grid);

// `utf8` as UTF-16, or nothing when it is not well-formed UTF-8.
std::optional<std::u16string> Utf16FromUtf8(std::string_view utf8);

// A path from the command line as the UTF-16 the library takes. Throws
// HostError when it is not valid UTF-8.
std::u16string Utf8ToUtf16(const std::string& utf8);

// The library's UTF-16 message as UTF-8.
std::string Utf16ToUtf8(const MerovaneUnit* units);
