// What a loaded library says it is: its display string and date stamp,
// through PluginNameKZ3 and PluginRgstKZ3.
#pragma once

#include <string>

#include "core/plugin_library.h"

struct LibraryIdentity {
  std::string Display;  // the display string, UTF-8
  double Date = 0;      // the identification record's date stamp
};

LibraryIdentity ReadLibraryIdentity(const PluginLibrary& library);

// "2026-12-14T09:30:00.000", or "not a valid date".
std::string DateStampText(double date);
