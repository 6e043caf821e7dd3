#include "generation/surface.h"

#include <filesystem>

#include "core/generate.h"
#include "core/host_error.h"
#include "core/library_identity.h"
#include "core/private_settings_copy.h"
#include "core/program_version.h"
#include "core/terminal_text.h"
#include "ini_file.h"
#include "ini_locale.h"
#include "record_rules.h"

TubeShading ShadingFor(const settings::SetupValues& values) {
  return settings::CrossSectionFor(values.Columns).Kind == settings::CrossSectionKind::Polygon
             ? TubeShading::SharpCorners
             : TubeShading::Smooth;
}

namespace {

// The values, the mesh and the record, once the grid and the explanation
// are in place.
void Complete(Surface& surface, const PluginLibrary& library, std::optional<std::string> bytes,
              const std::u16string& separator, int smooth) {
  if (surface.Explanation) surface.Settings = surface.Explanation->Values;
  surface.Mesh = BuildSurfaceMesh(surface.Grid, ShadingFor(surface.Settings), smooth);
  const LibraryIdentity identity = ReadLibraryIdentity(library);
  Provenance& made = surface.Made;
  made.Values = surface.Settings;
  made.Smooth = smooth;
  if (surface.SettingsPath) made.SettingsName = std::filesystem::path(*surface.SettingsPath).filename().string();
  made.SettingsBytes = std::move(bytes);
  made.DecimalSeparator = Printable(separator);
  made.LibraryDisplay = identity.Display;
  made.LibraryDate = identity.Date;
  made.ProgramVersion = ProgramVersion;
}

}  // namespace

Surface GenerateSurface(const PluginLibrary& library, const std::optional<std::string>& settings_path, int smooth) {
  Surface surface;
  surface.SettingsPath = settings_path;
  Generate(library, settings_path, surface.Grid);  // the library's own message on failure
  // The separator the library took from this same environment.
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();
  std::optional<std::string> bytes;
  if (settings_path) {
    try {
      bytes = ini::ReadSettingsFile(*settings_path);
      surface.Explanation = bytes ? ExplainSettingsBytes(*bytes, separator, *settings_path)
                                  : ExplainSettingsFile(*settings_path, separator);
    } catch (const ini::LoadError& error) {
      throw HostError(error.what());
    }
  }
  Complete(surface, library, std::move(bytes), separator, smooth);
  return surface;
}

Surface RegenerateSurface(const PluginLibrary& library, const Provenance& recorded, const std::string& display_name,
                          std::optional<int> smooth) {
  Surface surface;
  surface.SettingsPath = recorded.SettingsName;
  if (recorded.SettingsBytes) {
    const PrivateSettingsCopy copy(*recorded.SettingsBytes);
    Generate(library, copy.Path(), surface.Grid);
  } else {
    Generate(library, std::nullopt, surface.Grid);  // nothing was read: the built-in defaults
  }
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();
  if (recorded.SettingsBytes) {
    surface.Explanation = ExplainSettingsBytes(*recorded.SettingsBytes, separator, display_name);
    surface.Explanation->AbsolutePath = display_name;
  }
  Complete(surface, library, recorded.SettingsBytes, separator, smooth.value_or(recorded.Smooth));
  surface.Made.SettingsName = recorded.SettingsName;
  surface.Made.Size = recorded.Size;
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
