// The options given before a command's name, which every command reads, and
// what this program carries.
#pragma once

#include <string>

#include "cli/host_parts.h"
#include "core/plugin_library.h"

struct HostOptions {
  std::string LibraryPath = DefaultLibraryPath();  // libMerovane to load
  HostParts Parts;                                   // what this program writes itself
  char** Arguments = nullptr;                        // the command line as given, for a hand-off
};
