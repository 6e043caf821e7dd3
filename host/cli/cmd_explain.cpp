#include "cli/cmd_explain.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "core/host_error.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/report.h"
#include "ini_locale.h"
#include "mesh/shape_check.h"
#include "mesh/surface.h"

namespace {

struct ExplainArguments {
  std::string Settings;
  bool Json = false;
};

// What the settings draw, generated through the library at `library_path`;
// when the library cannot generate (the file locked, the library not
// loaded), its message in place of the facts: the explanation of the file
// stands without them.
ShapeReport DrawnShape(const std::string& library_path, const std::string& path,
                       const SettingsExplanation& explanation) {
  ShapeReport report;
  try {
    const PluginLibrary library = LoadPluginLibrary(library_path);
    report.Facts = FindShapeFacts(GenerateSurface(library, path, explanation));
  } catch (const HostError& error) {
    report.Failure = error.what();
  }
  return report;
}

// Writes the explanation of the settings file at `path` as the library reads
// it in this locale, and what it draws: text, or one JSON document when
// `json`. Throws ini::LoadError (naming the file and the reason) when an
// existing file cannot be read, HostError when the path is not valid UTF-8.
void RunExplain(const std::string& library_path, const std::string& path, bool json, std::ostream& out) {
  // The separator the library takes from this same environment when it loads.
  const SettingsExplanation explanation = ExplainSettingsFile(path, ini::ReadLocaleDecimalSeparator());
  const ShapeReport shape = DrawnShape(library_path, path, explanation);
  if (json) {
    WriteExplanationJson(explanation, out, &shape);
  } else {
    WriteExplanationText(explanation, out, &shape);
  }
}

}  // namespace

void AddExplainCommand(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<ExplainArguments>();
  CLI::App* command = app.add_subcommand(
      "explain", "tell what the library reads from a settings file, and why a value falls back to its default");
  command->add_option("settings", arguments->Settings, "settings file")->required();
  command->add_flag("--json", arguments->Json, "write the report as one JSON document");
  command->callback(
      [&options, arguments] { RunExplain(options.LibraryPath, arguments->Settings, arguments->Json, std::cout); });
}
