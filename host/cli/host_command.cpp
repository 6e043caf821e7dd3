#include "cli/host_command.h"

#include <exception>
#include <iostream>

#include "cli/cmd_default.h"
#include "cli/cmd_explain.h"
#include "cli/cmd_generate.h"
#include "cli/cmd_info.h"
#include "cli/cmd_preview.h"
#include "cli/cmd_view.h"
#include "cli/settings_argument.h"
#include "cli/usage_message.h"
#include "cli/version.h"
#include "core/freed_memory.h"
#include "core/host_error.h"
#include "core/standard_error.h"
#include "core/standard_output.h"
#include "core/temporary_files.h"
#include "core/terminal_text.h"

int RunHost(CLI::App& app, int argc, char** argv) {
  CheckedStandardOutput output;  // std::cout writes through it until the end
  EscapedStandardError errors;   // and std::cerr through this
  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::Success& request) {
      app.exit(request);  // --help or --version, on standard output
    } catch (const CLI::ParseError& error) {
      std::cerr << "merovane: " << EscapeControlCharacters(UsageMessage(app, error), false) << '\n';
      return 2;
    }
    FlushStandardOutput();
  } catch (const std::exception& error) {
    std::cerr << "merovane: " << EscapeControlCharacters(error.what(), false) << '\n';
    return dynamic_cast<const HostUsageError*>(&error) != nullptr ? 2 : 1;
  }
  return 0;
}

namespace {

void AddLibraryOption(CLI::App& command, HostOptions& options) {
  command.add_option("--library", options.LibraryPath, "libMerovane to load (before or after the command's name)")
      ->type_name("FILE")
      ->capture_default_str();
}

}  // namespace

int RunHostProgram(int argc, char** argv) {
  InstallProcessSignals();
  KeepFreedMemory();
  CLI::App app{"merovane: generate the knotted tube of libMerovane and write it out"};
  HostOptions options;
  app.require_subcommand(0, 1);

  AddDefaultAction(app, options);  // no command: .glb, .png and a summary
  AddGenerateCommand(app, options);
  AddPreviewCommand(app, options);
  AddGalleryCommand(app, options);
  AddExplainCommand(app, options);
  AddInfoCommand(app, options);
  AddViewCommand(app, options);
  // The program-wide options, before or after the command's name.
  for (CLI::App* command : app.get_subcommands({})) AddLibraryOption(*command, options);
  AddLibraryOption(app, options);
  AddVersionFlags(app, options);
  RefuseDefaultOptionsBeforeCommands(app);
  // The view takes a new name too: its first edit makes the file.
  for (const char* command : {"generate", "preview", "gallery", "explain"}) {
    RequireNamedSettingsFiles(*app.get_subcommand(command));
  }

  return RunHost(app, argc, argv);
}
