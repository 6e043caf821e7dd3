// merovane: runs libMerovane without its host application and writes what
// it generates. Each command registers itself; this file only lists them.
#include <CLI/CLI.hpp>

#include "cli/cmd_default.h"
#include "cli/cmd_generate.h"
#include "cli/cmd_info.h"
#include "cli/cmd_preview.h"
#include "cli/host_command.h"
#include "cli/cmd_explain.h"

int main(int argc, char** argv) {
  CLI::App app{"merovane: generate the knotted tube of libMerovane and write it out"};
  HostOptions options;
  app.add_option("--library", options.LibraryPath, "libMerovane to load")->capture_default_str();
  app.require_subcommand(0, 1);

  AddDefaultAction(app, options);  // no command: .glb, .png and a summary
  AddGenerateCommand(app, options);
  AddPreviewCommand(app, options);
  AddGalleryCommand(app, options);
  AddExplainCommand(app);
  AddInfoCommand(app, options);

  return RunHost(app, argc, argv);
}
