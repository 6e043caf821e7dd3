/*
 * Registers the generate command; its callback loads the library, fills one grid from the settings
 * file or the built-in defaults, and writes that grid's points as text to every -o target in the
 * order given. The arguments sit in a shared_ptr that the callback captures, so the parser's
 * bindings to them outlive AddGenerateCommand.
 */
#include "cmd_generate.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generate.h"
#include "host_error.h"
#include "text_points.h"

namespace {

struct GenerateArguments {
  std::optional<std::string> Settings;
  std::vector<std::string> Outputs;
};

void RunGenerate(const HostOptions& options, const GenerateArguments& arguments) {
  const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
  GridRecord grid;
  Generate(library, arguments.Settings, grid);
  for (const std::string& output : arguments.Outputs) {
    if (output == "-") {
      WritePointsText(grid, std::cout);
      continue;
    }
    std::ofstream out(output, std::ios::binary);
    if (!out) throw HostError("cannot write " + output);
    WritePointsText(grid, out);
    // Closing before the second check catches a failed flush of the buffered text, which the check
    // right after opening cannot see.
    out.close();
    if (!out) throw HostError("cannot write " + output);
  }
}

}  // namespace

void AddGenerateCommand(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<GenerateArguments>();
  CLI::App* command = app.add_subcommand("generate", "generate the surface and write it out");
  command->add_option("settings", arguments->Settings, "settings file (none: the built-in defaults)");
  command->add_option("-o,--output", arguments->Outputs, "output file, '-' for the points on standard output")
      ->required();
  command->callback([&options, arguments] { RunGenerate(options, *arguments); });
}
