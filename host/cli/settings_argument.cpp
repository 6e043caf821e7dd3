#include "cli/settings_argument.h"

#include <CLI/CLI.hpp>

#include "core/settings_guard.h"

void RequireNamedSettingsFiles(CLI::App& command) {
  // Run as each value is taken, after the options before the command
  // (--library) are; the HostError is no usage error of CLI11's, and ends
  // the parse as any other failure does.
  command.get_option("settings")->each([](const std::string& path) { RequireSettingsFile(path); });
}
