#include "generation/surface.h"

#include <sys/stat.h>

#include <filesystem>
#include <tuple>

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

// What tells a file from another one at the same path, or from itself
// written since: any write changes its change time. Nothing when the path
// names nothing that can be looked at.
using FileStamp = std::tuple<dev_t, ino_t, off_t, time_t, long, time_t, long>;
std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_dev,          info.st_ino,          info.st_size,         info.st_mtim.tv_sec,
                   info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

}  // namespace

Surface GenerateSurface(const PluginLibrary& library, const std::optional<std::string>& settings_path, int smooth) {
  Surface surface;
  surface.SettingsPath = settings_path;
  // The library reads the file, then the host reads its bytes once: the
  // two reads must see the same file, or the values, findings and record
  // would describe another shape than the grid.
  const std::optional<FileStamp> before = settings_path ? StampOf(*settings_path) : std::nullopt;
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
    if (StampOf(*settings_path) != before) {
      throw HostError("cannot read settings file " + PrintableText(*settings_path) +
                      ": it changed while it was being read (another program saved it meanwhile); run the command "
                      "again");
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
