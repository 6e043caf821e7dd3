// `merovane explain SETTINGS [--json]`: tells what the library reads from a
// settings file and why a value falls back to its default.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "diagnostics/explain.h"

namespace {

struct ExplainArguments {
  std::string Settings;
  bool Json = false;
};

}  // namespace

void AddExplainCommand(CLI::App& app) {
  auto arguments = std::make_shared<ExplainArguments>();
  CLI::App* command = app.add_subcommand(
      "explain", "tell what the library reads from a settings file, and why a value falls back to its default");
  command->add_option("settings", arguments->Settings, "settings file")->required();
  command->add_flag("--json", arguments->Json, "write the report as one JSON document");
  command->callback([arguments] { RunExplain(arguments->Settings, arguments->Json, std::cout); });
}
