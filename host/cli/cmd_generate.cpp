#include "cli/cmd_generate.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/smooth_option.h"
#include "cli/watch_loop.h"
#include "core/heavy_parts.h"
#include "core/host_error.h"
#include "core/output_guard.h"
#include "core/settings_guard.h"
#include "diagnostics/diagnostics_format.h"
#include "diagnostics/report.h"
#include "generation/output_files.h"
#include "generation/recorded_settings.h"
#include "generation/shape_check.h"
#include "generation/surface.h"

namespace {

struct GenerateArguments {
  std::optional<std::string> Settings;
  std::vector<std::string> Outputs;
  bool Quiet = false;  // no warnings about the settings file
  bool Watch = false;  // write again on every save of the settings file
  std::optional<std::string> Size;  // --size LENGTH or grid; none: the default printing size
  std::optional<int> Smooth;        // --smooth N; none: plain, or as a mesh file recorded
};

// A flat shape holds no solid, so a printer has nothing to fill: said about
// each printing file even under --quiet, which silences the settings' warnings.
void WarnAboutFlatPrints(const Surface& surface, const std::vector<OutputFile>& outputs, std::ostream& err) {
  if (!IsFlat(surface.Mesh)) return;
  for (const OutputFile& output : outputs) {
    if (output.Mesh == MeshFormat::Stl || output.Mesh == MeshFormat::ThreeMf) {
      err << "merovane: warning: " << output.Path << ": the shape is flat and encloses no volume: nothing to print\n";
    }
  }
}

void RunGenerate(const HostOptions& options, const GenerateArguments& arguments) {
  const std::vector<OutputFile> outputs = ParseOutputFiles(arguments.Outputs);
  // glTF and the text points are written here; the other formats' writer
  // comes with the heavy module, loaded only for them.
  const MeshFilesWriter printing = NeedsPrintingWriter(outputs) ? Heavy().PrintingFiles : nullptr;
  const std::optional<ModelSize> size = ChosenModelSize(arguments.Size);
  const SettingsSource source = ReadSettingsSource(arguments.Settings);
  const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
  Surface surface = GenerateFromSource(library, source, arguments.Smooth);
  // Regenerated files keep the recorded size unless told.
  if (arguments.Size || !source.Recorded) surface.Made.Size = size;
  if (!arguments.Quiet) WarnAboutSettings(surface.Explanation, std::cerr);
  // Every file is made before any is written, so that one that would
  // replace the settings file (a companion's name included) stops them all.
  std::vector<std::vector<FileContents>> made;
  std::vector<std::string> paths;
  for (const OutputFile& output : outputs) {
    made.push_back(MakeOutputFiles(surface, output, printing));
    for (const FileContents& file : made.back()) paths.push_back(file.Path);
  }
  RefuseSettingsFileOutputs(paths, arguments.Settings);
  WarnAboutFlatPrints(surface, outputs, std::cerr);
  MakeOutputFolders(paths);
  for (const std::vector<FileContents>& files : made) WriteOutputFiles(files);
}

}  // namespace

void AddGenerateCommand(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<GenerateArguments>();
  CLI::App* command = app.add_subcommand(
      "generate", "generate the surface and write it: the format follows each output's extension");
  command->add_option("settings", arguments->Settings,
                      "settings file (none: the built-in defaults), or a mesh file (.glb, .gltf, .3mf, .stl, .ply, "
                      ".obj) to generate again from the settings it records");
  command
      ->add_option("-o,--output", arguments->Outputs,
                   "output file (repeatable): .glb, .gltf, .obj, .stl, .ply, .3mf for the mesh, .txt or - for the "
                   "exact points; a missing folder is made")
      ->type_name("FILE")
      ->required()
      ->allow_extra_args(false);  // one file per -o, so the settings file may follow it
  command->add_option("--size", arguments->Size,
                      "scale the model so that its largest extent is LENGTH (60mm, 2.5cm, 1in): millimetres in 3MF, "
                      "STL and PLY, metres in glTF and OBJ; grid: the grid's own units; without it, 60mm (a file "
                      "generated again keeps its recorded size)")
      ->type_name("LENGTH");
  AddSmoothOption(command, arguments->Smooth);
  command->add_flag("-q,--quiet", arguments->Quiet, "no warnings about the settings file on standard error");
  command->add_flag("-w,--watch", arguments->Watch,
                    "write the outputs again on every save of the settings file, until Ctrl-C; a save the library "
                    "cannot read leaves them as they are");
  command->callback([&options, arguments] {
    if (!arguments->Watch) return RunGenerate(options, *arguments);
    RunOnEverySave(arguments->Settings, arguments->Outputs, [&] { RunGenerate(options, *arguments); });
  });
}
