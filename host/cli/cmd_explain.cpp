#include "cli/cmd_explain.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/host_error.h"
#include "core/library_identity.h"
#include "core/terminal_text.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/report.h"
#include "diagnostics/settings_read.h"
#include "ini_locale.h"
#include "generation/recorded_settings.h"
#include "generation/shape_check.h"
#include "generation/surface.h"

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

// Every string from the record is outside input: shown with its control
// characters escaped.
void WriteRecordText(const Provenance& made, const std::string& path, const std::vector<std::string>& changes,
                     std::ostream& out) {
  out << "what made " << PrintableText(path) << '\n'
      << "  program    " << PrintableText(made.Program) << ' ' << PrintableText(made.ProgramVersion) << '\n';
  if (made.ValuesOnly) {
    out << "  library    not recorded (an STL header has room for the values, smoothing, separator, size and name only)\n";
  } else {
    out << "  library    " << PrintableText(made.LibraryDisplay) << ", dated " << DateStampText(made.LibraryDate)
        << '\n';
  }
  out << "  settings   ";
  const std::string name = made.SettingsName ? PrintableText(*made.SettingsName) : std::string();
  if (made.ValuesOnly && (made.SettingsName || made.SettingsBytes)) {
    out << (made.SettingsName ? name + ", its values only" : std::string("its values only (no name fitted)")) << '\n';
  } else if (!made.SettingsName) {
    out << "(none: the built-in defaults)\n";
  } else if (!made.SettingsBytes) {
    out << name << " (nothing was at that path: the built-in defaults)\n";
  } else {
    out << name << ", " << made.SettingsBytes->size() << " bytes, recorded in the file\n";
  }
  out << "  read with  the decimal separator \"" << PrintableText(made.DecimalSeparator) << "\"\n";
  const std::vector<std::string> lines = JoinSettings(SettingsItems(made.Values), 4);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out << (i == 0 ? "  values     " : "             ") << lines[i] << '\n';
  }
  out << "  size       "
      << (made.Size ? PrintableText(made.Size->Text) + " largest extent" : std::string("grid units")) << '\n';
  if (made.Smooth != 1) out << "  smoothed   x" << made.Smooth << '\n';
  if (!changes.empty()) {
    out << "  this locale's decimal separator differs, and generating again here would change values:\n";
    for (const std::string& change : changes) out << "             " << PrintableText(change) << '\n';
  }
}

// The record as explain --json shows it: a short form has no library and no
// bytes of its own (those explained are written from its values).
nlohmann::json RecordJson(const Provenance& made) {
  nlohmann::json record = ProvenanceRecord(made);
  if (made.ValuesOnly) {
    record["library"] = nullptr;
    record["settings"]["bytes"] = nullptr;
    record["valuesOnly"] = true;
  }
  return record;
}

// JSON text with DEL and the C1 controls (U+0080 to U+009F) written as
// \u escapes too, which JSON leaves raw and a terminal may act on; they
// occur only inside strings, so the text stays the same JSON.
std::string TerminalSafeJson(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    unsigned control = 0x100;
    if (byte == 0x7F) {
      control = byte;
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      control = next;
      ++i;
    }
    if (control == 0x100) {
      safe += text[i];
      continue;
    }
    constexpr char Digits[] = "0123456789abcdef";
    safe += "\\u00";
    safe += Digits[control >> 4];
    safe += Digits[control & 0xF];
  }
  return safe;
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
  const Provenance made = ReadRecord(path);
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
    nlohmann::json document{{"madeBy", RecordJson(made)},
                            {"valuesReadDifferentlyHere", changes},
                            {"settings", nullptr}};
    // Its members sorted by name, as everywhere else in this document.
    if (explanation) document["settings"] = nlohmann::json(ExplanationDocument(*explanation, &*shape));
    out << TerminalSafeJson(document.dump(2)) << '\n';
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
                      "settings file, or a mesh file (.glb, .gltf, .3mf, .stl, .ply, .obj): what made it, and its recorded "
                      "settings")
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
