#include "cli/cmd_explain.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/recorded_settings.h"
#include "core/host_error.h"
#include "core/library_identity.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/report.h"
#include "diagnostics/settings_read.h"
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

void WriteRecordText(const Provenance& made, const std::string& path, const std::vector<std::string>& changes,
                     std::ostream& out) {
  out << "what made " << path << '\n'
      << "  program    " << made.Program << ' ' << made.ProgramVersion << '\n'
      << "  library    " << made.LibraryDisplay << ", dated " << DateStampText(made.LibraryDate) << '\n';
  out << "  settings   ";
  if (!made.SettingsName) {
    out << "(none: the built-in defaults)\n";
  } else if (!made.SettingsBytes) {
    out << *made.SettingsName << " (nothing was at that path: the built-in defaults)\n";
  } else {
    out << *made.SettingsName << ", " << made.SettingsBytes->size() << " bytes, recorded in the file\n";
  }
  out << "  read with  the decimal separator \"" << made.DecimalSeparator << "\"\n";
  const std::vector<std::string> lines = JoinSettings(SettingsItems(made.Values), 4);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out << (i == 0 ? "  values     " : "             ") << lines[i] << '\n';
  }
  out << "  size       " << (made.Size ? made.Size->Text + " largest extent" : std::string("grid units")) << '\n';
  if (!changes.empty()) {
    out << "  this locale's decimal separator differs, and generating again here would change values:\n";
    for (const std::string& change : changes) out << "             " << change << '\n';
  }
}

// What the recorded settings draw, generated again from them as `generate`
// would; not where this locale would read a recorded value differently
// (that would be another shape), nor when the library cannot generate:
// then the reason in place of the facts.
ShapeReport RecordedShape(const HostOptions& options, const Provenance& made, const std::string& path,
                          bool values_read_differently) {
  ShapeReport report;
  if (values_read_differently) {
    report.Failure = "not generated: this locale would read recorded values differently (above)";
    return report;
  }
  try {
    const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
    report.Facts = FindShapeFacts(RegenerateSurface(library, made, RecordedSettingsName(made, path)));
  } catch (const HostError& error) {
    report.Failure = error.what();
  }
  return report;
}

// What made the mesh file at `path`, then its recorded settings explained
// as `explain` explains a settings file, in this locale, and what they draw.
void RunExplainRecord(const HostOptions& options, const std::string& path, bool json, std::ostream& out) {
  const Provenance made = ReadRecord(options, path);
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();
  const std::vector<std::string> changes = ValuesReadDifferently(made, separator);
  std::optional<SettingsExplanation> explanation;
  if (made.SettingsBytes) {
    explanation = ExplainSettingsBytes(*made.SettingsBytes, separator, RecordedSettingsName(made, path));
    explanation->AbsolutePath = explanation->Path;
  }
  std::optional<ShapeReport> shape;
  if (explanation) shape = RecordedShape(options, made, path, !changes.empty());
  if (json) {
    nlohmann::json document{{"madeBy", ProvenanceRecord(made)},
                            {"valuesReadDifferentlyHere", changes},
                            {"settings", nullptr}};
    if (explanation) {
      std::ostringstream text;
      WriteExplanationJson(*explanation, text, &*shape);
      document["settings"] = nlohmann::json::parse(text.str());
    }
    out << document.dump(2) << '\n';
    return;
  }
  WriteRecordText(made, path, changes, out);
  if (explanation) {
    out << '\n';
    WriteExplanationText(*explanation, out, &*shape);
  }
}

}  // namespace

void AddExplainCommand(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<ExplainArguments>();
  CLI::App* command = app.add_subcommand(
      "explain", "tell what the library reads from a settings file, and why a value falls back to its default");
  command->add_option("settings", arguments->Settings,
                      "settings file, or a .glb, .gltf or .3mf file: what made it, and its recorded settings")
      ->required();
  command->add_flag("--json", arguments->Json, "write the report as one JSON document");
  command->callback([&options, arguments] {
    if (IsRecordingMeshFile(arguments->Settings)) {
      RunExplainRecord(options, arguments->Settings, arguments->Json, std::cout);
    } else {
      RunExplain(options.LibraryPath, arguments->Settings, arguments->Json, std::cout);
    }
  });
}
