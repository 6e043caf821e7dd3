#include "cli/cmd_explain.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "diagnostics/diagnostics.h"
#include "diagnostics/report.h"
#include "ini_locale.h"

namespace {

struct ExplainArguments {
  std::string Settings;
  bool Json = false;
};

// Writes the explanation of the settings file at `path` as the library reads
// it in this locale: text, or one JSON document when `json`. Throws
// ini::LoadError (naming the file and the reason) when an existing file
// cannot be read, HostError when the path is not valid UTF-8.
void RunExplain(const std::string& path, bool json, std::ostream& out) {
  // The separator the library takes from this same environment when it loads.
  const SettingsExplanation explanation = ExplainSettingsFile(path, ini::ReadLocaleDecimalSeparator());
  if (json) {
    WriteExplanationJson(explanation, out);
  } else {
    WriteExplanationText(explanation, out);
  }
}

}  // namespace

void AddExplainCommand(CLI::App& app) {
  auto arguments = std::make_shared<ExplainArguments>();
  CLI::App* command = app.add_subcommand(
      "explain", "tell what the library reads from a settings file, and why a value falls back to its default");
  command->add_option("settings", arguments->Settings, "settings file")->required();
  command->add_flag("--json", arguments->Json, "write the report as one JSON document");
  command->callback([arguments] { RunExplain(arguments->Settings, arguments->Json, std::cout); });
}
