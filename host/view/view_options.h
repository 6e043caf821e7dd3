// What `merovane view` is asked for.
#pragma once

#include <optional>
#include <string>

#include "formats/mesh_export.h"

struct ViewOptions {
  std::optional<std::string> Settings;  // the settings file to show and edit; none: the built-in defaults
  int Port = 0;                         // 0: a free port the system picks
  bool OpenBrowser = true;              // open the page in the desktop's browser
  std::string LibraryPath;              // libMerovane to load
  MeshFilesWriter Printing = nullptr;   // the download formats beyond glTF
  std::optional<int> Smooth;            // --smooth N: the shape smoothed N times over; none: once (plain)
};
