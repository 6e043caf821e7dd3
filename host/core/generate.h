// One generation through the library's export.
#pragma once

#include <optional>
#include <string>

#include "core/grid_record.h"
#include "core/plugin_library.h"

// Calls PluginExecKZ3 with `settings_path` (UTF-8 as the command line gave
// it; none: the built-in defaults) into `grid`. Throws HostError with the
// library's message when the settings file cannot be read, and when the
// path is not UTF-8 (it has no UTF-16 spelling to hand over).
void Generate(const PluginLibrary& library, const std::optional<std::string>& settings_path, GridRecord& grid);
