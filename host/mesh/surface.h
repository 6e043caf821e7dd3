// One generation made ready for writing and drawing: the grid through the
// library's export, the settings it was read with, and the mesh built from
// the grid.
#pragma once

#include <optional>
#include <string>

#include "core/grid_record.h"
#include "core/plugin_library.h"
#include "diagnostics/diagnostics.h"
#include "mesh/mesh_build.h"
#include "mesh/model_size.h"
#include "setup.h"

struct Surface {
  std::optional<std::string> SettingsPath;  // none: the built-in defaults
  settings::SetupValues Settings = settings::SetupDefaults;
  std::optional<SettingsExplanation> Explanation;  // the settings file's values and findings; none without one
  GridRecord Grid;
  SurfaceMesh Mesh;                       // in grid units
  std::optional<ModelSize> Size;          // the real size its files are written at; none: grid units
};

// Generates through `library`, reads the settings file once for the values
// it was generated with and the findings about it, and builds the mesh.
// Throws HostError with the library's message when the settings file cannot
// be read.
Surface GenerateSurface(const PluginLibrary& library, const std::optional<std::string>& settings_path);
