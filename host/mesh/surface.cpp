#include "mesh/surface.h"

#include "core/generate.h"
#include "diagnostics/settings_read.h"

namespace {

// Polygon tubes (3 to 8 sides) get sharp corners; every other value of
// Columns lays the round tube.
TubeShading ShadingFor(const ini::SetupValues& settings) {
  return settings.Columns >= 3 && settings.Columns <= 8 ? TubeShading::SharpCorners : TubeShading::Smooth;
}

}  // namespace

Surface GenerateSurface(const PluginLibrary& library, const std::optional<std::string>& settings_path) {
  Surface surface;
  surface.SettingsPath = settings_path;
  Generate(library, settings_path, surface.Grid);  // the library's own message on failure
  surface.Settings = ReadSettings(settings_path);
  surface.Mesh = BuildSurfaceMesh(surface.Grid, ShadingFor(surface.Settings));
  return surface;
}
