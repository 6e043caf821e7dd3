#include "cli/cmd_default.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/option_checks.h"
#include "cli/smooth_option.h"
#include "core/heavy_parts.h"
#include "core/host_error.h"
#include "core/output_guard.h"
#include "core/settings_guard.h"
#include "diagnostics/report.h"
#include "formats/mesh_export.h"
#include "generation/output_files.h"
#include "generation/recorded_settings.h"
#include "generation/summary.h"
#include "generation/surface.h"
#include "picture/picture.h"

namespace {

struct DefaultArguments {
  std::optional<std::string> Settings;
  std::string OutputFolder = "out";
  bool Quiet = false;  // no warnings about the settings file
  std::optional<std::string> Size;  // --size LENGTH or grid; none: the default printing size
  PictureOptions Picture;           // --pixels N: the .png's width and height
  std::optional<int> Smooth;        // --smooth N; none: plain, or as a mesh file recorded
};

// The one argument without a command is a settings file; one that names no
// file at all is more likely a mistyped command ("merovane genrate").
void RequireDefaultSettingsFile(const std::string& path) {
  std::error_code error;
  if (!path.empty() && !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    throw HostUsageError("unknown command or settings file \"" + path +
                         "\": no command has that name and no file is at that path (commands: generate, preview, "
                         "gallery, explain, info, view; --help tells more)");
  }
  RequireSettingsFile(path);
}

void RunDefault(const HostOptions& options, const DefaultArguments& arguments) {
  if (arguments.Settings) RequireDefaultSettingsFile(*arguments.Settings);
  // The picture's writer first: when the module cannot be had, nothing is written.
  const HeavyParts& heavy = Heavy();
  const std::optional<ModelSize> size = ChosenModelSize(arguments.Size);
  const std::filesystem::path folder(arguments.OutputFolder);
  // Named after the settings file: examples/trefoil.ini gives trefoil.glb.
  const std::string stem =
      arguments.Settings ? std::filesystem::path(*arguments.Settings).stem().string() : std::string("defaults");
  const std::string mesh_file = (folder / (stem + ".glb")).string();
  const std::string picture_file = (folder / (stem + ".png")).string();
  RefuseFilesAmongDevices({folder.string(), mesh_file, picture_file});

  const SettingsSource source = ReadSettingsSource(arguments.Settings);
  const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
  Surface surface = GenerateFromSource(library, source, arguments.Smooth);
  // Made again from a file: its recorded size unless told.
  if (arguments.Size || !source.Recorded) surface.Made.Size = size;
  if (!arguments.Quiet) WarnAboutSettings(surface.Explanation, std::cerr);
  // Made before the folder is: a mesh that cannot be written leaves nothing.
  const std::vector<FileContents> mesh = MakeOutputFiles(surface, {mesh_file, MeshFormat::Glb}, nullptr);
  MakeOutputFolders({mesh_file, picture_file});
  RefuseSettingsFileOutputs({mesh_file, picture_file}, arguments.Settings);
  WriteOutputFiles(mesh);
  heavy.WritePicture(surface.Mesh, picture_file, arguments.Picture);
  PrintSummary(std::cout, surface, {mesh_file, picture_file});
}

}  // namespace

void AddDefaultAction(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<DefaultArguments>();
  app.add_option("settings", arguments->Settings,
                 "without a command: settings file to write as FOLDER/NAME.glb and FOLDER/NAME.png (none: the "
                 "built-in defaults, as defaults.glb and defaults.png)");
  app.add_option("--out", arguments->OutputFolder, "without a command: the output folder (made when missing)")
      ->type_name("FOLDER")
      ->capture_default_str();
  app.add_option("--size", arguments->Size,
                 "without a command: scale the .glb so that its largest extent is LENGTH (60mm, 2.5cm, 1in), in "
                 "metres as glTF has them; grid: the grid's own units; without it, 60mm")
      ->type_name("LENGTH");
  AddPixelsOption(app, arguments->Picture.Size, "without a command: the .png's width and height in pixels, 64 to 4096");
  AddSmoothOption(&app, arguments->Smooth, "without a command: ");
  app.add_flag("-q,--quiet", arguments->Quiet, "without a command: no warnings about the settings file");
  app.callback([&app, &options, arguments] {
    if (app.get_subcommands().empty()) RunDefault(options, *arguments);
  });
}
