/*
 * Generates the grid through the plugin library, then reads the same settings to choose the
 * shading the mesh is built with.
 */
#include "surface.h"

#include "generate.h"
#include "settings_read.h"

Surface GenerateSurface(const PluginLibrary& library, const std::optional<std::string>& settings_path) {
  Surface surface;
  surface.SettingsPath = settings_path;
  Generate(library, settings_path, surface.Grid);  // the library's own message on failure
  surface.Settings = ReadSettings(settings_path);
  surface.Mesh = BuildSurfaceMesh(surface.Grid, ShadingFor(surface.Settings));
  return surface;
}
