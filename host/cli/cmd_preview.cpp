/*
 * Registers preview and gallery, which draw generated surfaces into .png or .svg files through the
 * heavy parts. Each subcommand keeps its parsed values in an argument struct shared with its
 * callback, and the callback runs RunPreview or RunGallery once the parse is done. Both runs check
 * every output name first. Then they read the settings, load the library, generate and warn, and
 * only at the end make folders and write. A refused name or an unreadable settings file therefore
 * leaves nothing written. With --watch, the preview run repeats on every save.
 */
#include "cli/cmd_preview.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_checks.h"
#include "cli/smooth_option.h"
#include "cli/watch_loop.h"
#include "core/file_names.h"
#include "core/heavy_parts.h"
#include "core/host_error.h"
#include "core/output_guard.h"
#include "core/settings_guard.h"
#include "diagnostics/report.h"
#include "diagnostics/settings_read.h"
#include "generation/recorded_settings.h"
#include "generation/surface.h"
#include "picture/picture.h"

namespace {

struct PreviewArguments {
  std::optional<std::string> Settings;
  std::vector<std::string> Outputs;
  PictureOptions Picture;
  bool Quiet = false;  // no warnings about the settings file
  bool Watch = false;  // draw again on every save of the settings file
  std::optional<int> Smooth;  // --smooth N; none: plain, or as a mesh file recorded
};

struct GalleryArguments {
  std::vector<std::string> Settings;
  std::string Output;
  PictureOptions Picture{400, false};
  bool Quiet = false;  // no warnings about the settings files
  std::optional<int> Smooth;  // --smooth N, for every drawing
};

// Checks every output's extension before anything is generated.
void RequirePictureFiles(const std::vector<std::string>& outputs) {
  RefuseFolderOutputs(outputs, ".png");
  for (const std::string& output : outputs) {
    if (!PictureFormatFor(output)) {
      throw HostUsageError("cannot write " + output + ": " + UnknownExtension(output) + " (known: .png, .svg)");
    }
  }
}

void RunPreview(const HostOptions& options, const PreviewArguments& arguments) {
  // These checks come before the settings are read and the library is loaded, so a bad output name
  // stops the run before any of that work.
  RequirePictureFiles(arguments.Outputs);
  RefuseRepeatedOutputs(arguments.Outputs);
  RefuseFilesAmongDevices(arguments.Outputs);
  RefuseSettingsFileOutputs(arguments.Outputs, arguments.Settings);
  const HeavyParts& heavy = Heavy();
  const SettingsSource source = ReadSettingsSource(arguments.Settings);
  const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
  const Surface surface = GenerateFromSource(library, source, arguments.Smooth);
  // Warnings go to standard error, apart from anything the run writes to standard output.
  if (!arguments.Quiet) WarnAboutSettings(surface.Explanation, std::cerr);
  // Folders are made only after generation has succeeded, so a failed run leaves no new empty
  // folder behind.
  MakeOutputFolders(arguments.Outputs);
  // The one mesh is drawn once for each output, in the format that output's extension names.
  for (const std::string& output : arguments.Outputs) heavy.WritePicture(surface.Mesh, output, arguments.Picture);
}

void RunGallery(const HostOptions& options, const GalleryArguments& arguments) {
  // There is a single output, so no check for repeats; the name is wrapped in a list to suit the
  // shared checks.
  RequirePictureFiles({arguments.Output});
  RefuseFilesAmongDevices({arguments.Output});
  RefuseSettingsFileOutputs({arguments.Output}, arguments.Settings);
  const HeavyParts& heavy = Heavy();
  std::vector<SettingsSource> sources;
  // Every settings file is read before the library is loaded, so one unreadable file in the list
  // stops the run before any generation.
  for (const std::string& settings : arguments.Settings) sources.push_back(ReadSettingsSource(settings));
  const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
  std::vector<Surface> surfaces;
  // The entries built below keep pointers to the meshes inside surfaces, so surfaces must stay
  // unchanged and alive until WriteGallery returns.
  surfaces.reserve(sources.size());
  for (const SettingsSource& source : sources) {
    surfaces.push_back(GenerateFromSource(library, source, arguments.Smooth));
    // Warnings follow each file's generation, in the order the files were given.
    if (!arguments.Quiet) WarnAboutSettings(surfaces.back().Explanation, std::cerr);
  }
  std::vector<GalleryEntry> entries;
  for (const Surface& surface : surfaces) {
    // The caption is the file name without its folders, with the settings joined below it.
    entries.push_back({std::filesystem::path(*surface.SettingsPath).filename().string(),
                       JoinSettings(SettingsItems(surface.Settings), 4), &surface.Mesh});
  }
  MakeOutputFolders({arguments.Output});
  heavy.WriteGallery(entries, arguments.Output, arguments.Picture);
}

void AddPictureOptions(CLI::App* command, PictureOptions& picture, const char* pixels_help) {
  AddPixelsOption(*command, picture.Size, pixels_help);
  command->add_flag("-g,--grid", picture.GridLines, "draw the grid's rows and columns on the surface");
}

}  // namespace

void AddPreviewCommand(CLI::App& app, const HostOptions& options) {
  // CLI11 writes the parsed values into this struct, and the callback holds the shared pointer, so
  // the struct stays alive after this function returns.
  auto arguments = std::make_shared<PreviewArguments>();
  CLI::App* command = app.add_subcommand("preview", "draw a shaded picture of the surface");
  command->add_option("settings", arguments->Settings, "settings file (none: the built-in defaults)");
  command
      ->add_option("-o,--output", arguments->Outputs,
                   "picture file (repeatable): .png or .svg; a missing folder is made")
      ->type_name("FILE")
      ->required()
      ->allow_extra_args(false);
  AddPictureOptions(command, arguments->Picture, "width and height in pixels, 64 to 4096");
  AddSmoothOption(command, arguments->Smooth);
  command->add_flag("-q,--quiet", arguments->Quiet, "no warnings about the settings file on standard error");
  command->add_flag("-w,--watch", arguments->Watch,
                    "draw the pictures again on every save of the settings file, until Ctrl-C; a save the library "
                    "cannot read leaves them as they are");
  command->callback([&options, arguments] {
    // Without --watch there is one run; otherwise RunOnEverySave repeats the same run on each save
    // of the settings file.
    if (!arguments->Watch) return RunPreview(options, *arguments);
    RunOnEverySave(arguments->Settings, arguments->Outputs, [&] { RunPreview(options, *arguments); });
  });
}

void AddGalleryCommand(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<GalleryArguments>();
  CLI::App* command =
      app.add_subcommand("gallery", "draw several settings files side by side, captioned with their settings");
  command->add_option("settings", arguments->Settings, "settings files")->required();
  command->add_option("-o,--output", arguments->Output, "sheet file: .png or .svg; a missing folder is made")
      ->type_name("FILE")
      ->required();
  AddPictureOptions(command, arguments->Picture, "width and height of each drawing in pixels, 64 to 4096");
  AddSmoothOption(command, arguments->Smooth);
  command->add_flag("-q,--quiet", arguments->Quiet, "no warnings about the settings files on standard error");
  command->callback([&options, arguments] { RunGallery(options, *arguments); });
}
