#include "mesh/surface.h"

#include "core/generate.h"
#include "diagnostics/settings_read.h"
#include "record_rules.h"

namespace {

// Polygon tubes get sharp corners; the round tube, and a grid the library
// left to the host's points, smooth shading.
TubeShading ShadingFor(const settings::SetupValues& values) {
  return settings::CrossSectionFor(values.Columns).Kind == settings::CrossSectionKind::Polygon
             ? TubeShading::SharpCorners
             : TubeShading::Smooth;
}

}  // namespace

Surface GenerateSurface(const PluginLibrary& library, const std::optional<std::string>& settings_path) {
  Surface surface;
  surface.SettingsPath = settings_path;
  Generate(library, settings_path, surface.Grid);  // the library's own message on failure
  surface.Explanation = ReadSettings(settings_path);
  if (surface.Explanation) surface.Settings = surface.Explanation->Values;
  surface.Mesh = BuildSurfaceMesh(surface.Grid, ShadingFor(surface.Settings));
  return surface;
}

Surface GenerateSurface(const PluginLibrary& library, const std::string& settings_path,
                        const SettingsExplanation& explanation) {
  Surface surface;
  surface.SettingsPath = settings_path;
  Generate(library, settings_path, surface.Grid);
  surface.Explanation = explanation;
  surface.Settings = explanation.Values;
  surface.Mesh = BuildSurfaceMesh(surface.Grid, ShadingFor(surface.Settings));
  return surface;
}
