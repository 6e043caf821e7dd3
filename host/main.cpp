// merovane: runs libMerovane without its host application and writes what
// it generates.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "generate.h"
#include "host_error.h"
#include "plugin_library.h"
#include "text_points.h"

namespace {

// No settings means the library's built-in defaults; "-" means standard output.
struct Options {
  std::string Library = DefaultLibraryPath();
  std::optional<std::string> Settings;
  std::string Output = "-";
};

void RunGenerate(const Options& options) {
  const PluginLibrary library = LoadPluginLibrary(options.Library);
  GridRecord grid;
  Generate(library, options.Settings, grid);
  if (options.Output == "-") {
    WritePointsText(grid, std::cout);
    return;
  }
  // Binary mode writes the text bytes exactly as they are, with no newline translation.
  std::ofstream out(options.Output, std::ios::binary);
  if (!out) throw HostError("cannot write " + options.Output);
  WritePointsText(grid, out);
  // An error while flushing at close shows only after close, hence the second check.
  out.close();
  if (!out) throw HostError("cannot write " + options.Output);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"merovane: generate the knotted tube of libMerovane and write it out"};
  Options options;
  app.add_option("--library", options.Library, "libMerovane to load")->capture_default_str();
  // Allows no subcommand or just `generate`.
  app.require_subcommand(0, 1);

  CLI::App* generate = app.add_subcommand("generate", "generate the surface and write its points");
  generate->add_option("settings", options.Settings, "settings file (none: the built-in defaults)");
  generate->add_option("-o,--output", options.Output, "output file, '-' for standard output")
      ->capture_default_str();

  // Returns from main with CLI11's code on a parse error or a help request.
  CLI11_PARSE(app, argc, argv);
  try {
    // Runs whether or not `generate` was named, since both share one Options.
    RunGenerate(options);  // no subcommand: generate on the defaults
  } catch (const std::exception& error) {
    std::cerr << "merovane: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
