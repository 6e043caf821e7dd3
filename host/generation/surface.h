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
#include "formats/provenance.h"
#include "setup.h"

// The shading a surface of these settings gets: sharp corners for a polygon
// tube, smooth for the round one (and a grid the library left to the host).
TubeShading ShadingFor(const settings::SetupValues& values);

struct Surface {
  std::optional<std::string> SettingsPath;  // none: the built-in defaults
  settings::SetupValues Settings = settings::SetupDefaults;
  std::optional<SettingsExplanation> Explanation;  // the settings file's values and findings; none without one
  GridRecord Grid;
  SurfaceMesh Mesh;  // in grid units, smoothed Made.Smooth times over
  Provenance Made;   // what made it, which every mesh file carries; its Size is the files' real size
};

// Generates through `library`, reads the settings file once for the values
// it was generated with, the findings about it and the bytes its files
// carry, and builds the mesh, smoothed `smooth` times over (1 to MaxSmooth,
// mesh/mesh_build.h). Throws HostError with the library's message when the
// settings file cannot be read, and says so when the file changed between
// the library's read and the host's (another program saved it).
Surface GenerateSurface(const PluginLibrary& library, const std::optional<std::string>& settings_path,
                        int smooth = 1);

// The same with the settings file's explanation already read (`explain`),
// so that the file is read once by the library and once by the host.
Surface GenerateSurface(const PluginLibrary& library, const std::string& settings_path,
                        const SettingsExplanation& explanation);

// Generates again from what a file recorded: its settings bytes, handed to
// the library as a private temporary file (see core/private_settings_copy.h)
// removed as soon as the library has read it, or the built-in defaults
// without bytes. The settings keep the recorded file name (the model's name
// and the new files' record); findings name `display_name`. Throws HostError
// when the temporary file cannot be made. The mesh is smoothed as recorded
// unless `smooth` says otherwise.
Surface RegenerateSurface(const PluginLibrary& library, const Provenance& recorded, const std::string& display_name,
                          std::optional<int> smooth = std::nullopt);
