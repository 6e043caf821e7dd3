#include "cli/settings_argument.h"

#include <CLI/CLI.hpp>

#include "core/settings_guard.h"

void RequireNamedSettingsFiles(CLI::App& command) {
  // Run as each value is taken, after the options before the command
  // (--library) are; the HostError is no usage error of CLI11's, and ends
  // the parse as any other failure does.
  // An argument the command does not know is told first: the value after an
  // unknown option ("--size 300") lands here without being a settings file.
  // --help and --version are answered whatever else is given.
  command.get_option("settings")->each([&command](const std::string& path) {
    const CLI::Option* version = command.get_option_no_throw("--version");
    if (command.remaining_size() > 0 || command.get_help_ptr()->count() > 0 || (version && version->count() > 0)) {
      return;
    }
    RequireSettingsFile(path);
  });
}
