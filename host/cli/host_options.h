// The options given before a command's name, which every command reads.
#pragma once

#include <string>

#include "core/plugin_library.h"

struct HostOptions {
  std::string LibraryPath = DefaultLibraryPath();  // libMerovane to load
};
