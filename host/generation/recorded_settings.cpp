/*
 * Reads the provenance record that a mesh file carries and decides whether it can stand in for a
 * settings file. The file's extension picks the reader, and the decoded record is checked before
 * use: its values must be what its settings bytes read with its decimal separator.
 * ReadSettingsSource ties the steps together in this order: IsRecordingMeshFile tells a mesh file
 * from a settings file, ReadRecord decodes and checks the record, and RefuseChangedValues compares
 * readings through ValuesReadDifferently. GenerateFromSource then generates again from the record,
 * or from the settings file or defaults.
 */
#include "generation/recorded_settings.h"

#include <bit>
#include <cstdint>

#include "core/file_names.h"
#include "core/heavy_parts.h"
#include "core/host_error.h"
#include "core/utf_text.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/diagnostics_format.h"
#include "ini_locale.h"
#include "formats/gltf_provenance.h"
#include "formats/printing_provenance.h"

namespace {

// Dereferences SettingsBytes, so callers must have bytes. Findings name the recorded file, or
// "settings" when the record names none.
SettingsExplanation ExplainRecorded(const Provenance& made, std::u16string_view separator) {
  return ExplainSettingsBytes(*made.SettingsBytes, separator, made.SettingsName.value_or("settings"));
}

// The record as its file holds it, not yet checked.
Provenance DecodedRecord(const std::string& path) {
  // Every extension other than the four below, .glb and .gltf among them, is read as glTF.
  const std::string extension = LowerCaseExtension(path);
  std::string text;
  if (extension == ".stl") {
    text = StlProvenanceHeader(path);
  } else if (extension == ".3mf") {
    text = Heavy().ReadPrintingProvenance(path);
  } else if (extension == ".ply") {
    text = PlyProvenanceJson(path);
  } else if (extension == ".obj") {
    text = ObjProvenanceJson(path);
  } else {
    text = GltfProvenanceJson(path);
  }
  try {
    // The STL reader gives the short form kept in its header, so it gets its own decoder. Only
    // decoding errors are rewrapped with the path; errors from the readers above pass through
    // unchanged.
    return extension == ".stl" ? DecodeShortProvenance(text) : DecodeProvenance(text);
  } catch (const HostError& error) {
    throw HostError("cannot read what made " + path + ": " + error.what());
  }
}

// Regenerating from settings that this locale would read differently would
// give another shape than the file's under the same name: refused, with
// what would change, rather than done quietly. The library reads the
// locale's separator from the environment, so the way out is a locale with
// the recorded one.
void RefuseChangedValues(const Provenance& recorded, const std::string& path) {
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();
  const std::vector<std::string> changes = ValuesReadDifferently(recorded, separator);
  if (changes.empty()) return;
  std::string list;
  // Joins the changes with ", ", and none before the first.
  for (const std::string& change : changes) list += (list.empty() ? "" : ", ") + change;
  const std::string recorded_separator = PrintableText(recorded.DecimalSeparator);
  throw HostError("cannot generate again from " + path + ": its settings were read with the decimal separator \"" +
                  recorded_separator + "\" and this locale's is \"" + Printable(separator) + "\", so " +
                  PrintableText(list) + "; run it under a locale whose decimal separator is \"" + recorded_separator +
                  "\"");
}

}  // namespace

bool IsRecordingMeshFile(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  for (const char* mesh : {".glb", ".gltf", ".3mf", ".stl", ".ply", ".obj"}) {
    if (extension == mesh) return true;
  }
  return false;
}

Provenance ReadRecord(const std::string& path) {
  Provenance made = DecodedRecord(path);
  // The recorded separator is used for the check below, except for the short form, where it is
  // replaced by this locale's.
  std::u16string separator = Utf16FromUtf8(made.DecimalSeparator, "the recorded decimal separator");
  if (made.ValuesOnly) {
    // Nothing but the values: the library is handed a settings file written
    // from them in this locale's syntax, which gives them exactly here.
    separator = ini::ReadLocaleDecimalSeparator();
    // Bytes are made only when there is a name or the values differ from the defaults. A nameless
    // record of default values keeps no bytes and is checked against SetupDefaults below.
    if (made.SettingsName || !settings::SameSetupValues(made.Values, settings::SetupDefaults)) {
      made.SettingsBytes = SettingsFileFor(made.Values, separator);
    }
  }
  // The values must be what the bytes give with the recorded separator;
  // without bytes, the built-in defaults.
  const settings::SetupValues expected =
      made.SettingsBytes ? ExplainRecorded(made, separator).Values : settings::SetupDefaults;
  // A mismatch means the record contradicts itself. Regenerating from it would give a shape other
  // than the recorded values describe.
  if (!settings::SameSetupValues(made.Values, expected)) {
    throw HostError("cannot read what made " + path + ": its provenance record is broken: " +
                    (made.ValuesOnly ? "its values do not read back from a settings file written from them"
                                     : "the recorded values are not what its settings bytes read with its decimal "
                                       "separator"));
  }
  return made;
}

std::vector<std::string> ValuesReadDifferently(const Provenance& made, std::u16string_view separator) {
  const std::u16string recorded_separator = Utf16FromUtf8(made.DecimalSeparator, "the recorded decimal separator");
  // Nothing to compare when the bytes were written here, when there are none, or when both
  // separators read alike.
  if (made.ValuesOnly || !made.SettingsBytes || recorded_separator == separator) return {};
  const SettingsExplanation then = ExplainRecorded(made, recorded_separator);
  const SettingsExplanation now = ExplainRecorded(made, separator);
  std::vector<std::string> changes;
  // Pairs the two explanations by index, so both must list the same keys in the same order.
  for (std::size_t k = 0; k < now.Keys.size(); ++k) {
    const KeyExplanation& before = then.Keys[k];
    const KeyExplanation& after = now.Keys[k];
    // Reals are compared bit for bit, so even -0 against +0 counts as a change.
    if (before.Integer == after.Integer &&
        std::bit_cast<std::uint64_t>(before.Real) == std::bit_cast<std::uint64_t>(after.Real)) {
      continue;
    }
    // The result looks like "R1 would read 20 (its value does not convert) instead of 12.5". The
    // cause in parentheses appears only when the new reading fell back to a default.
    changes.push_back(after.Name + " would read " + after.Text +
                      (after.DefaultCause.empty() ? "" : " (" + after.DefaultCause + ")") + " instead of " +
                      before.Text);
  }
  return changes;
}

std::string RecordedSettingsName(const Provenance& made, const std::string& path) {
  const std::string in = " (in " + PrintableText(path) + ")";
  // A short form with bytes gives "trefoil.ini's recorded values (in a.stl)", or "the recorded
  // values (in a.stl)" without a name.
  if (made.ValuesOnly && made.SettingsBytes) {
    return (made.SettingsName ? PrintableText(*made.SettingsName) + "'s recorded values" : "the recorded values") + in;
  }
  // Without a name and outside the case above, the built-in defaults were used, and the file path
  // is not shown.
  if (!made.SettingsName) return "(none: the built-in defaults)";
  return PrintableText(*made.SettingsName) + in;
}

SettingsSource ReadSettingsSource(const std::optional<std::string>& path) {
  // Path is kept for both kinds. Recorded is set only for a mesh file, and its check runs before
  // any generation.
  SettingsSource source{path, std::nullopt};
  if (!path || !IsRecordingMeshFile(*path)) return source;
  source.Recorded = ReadRecord(*path);
  RefuseChangedValues(*source.Recorded, *path);
  return source;
}

Surface GenerateFromSource(const PluginLibrary& library, const SettingsSource& source, std::optional<int> smooth) {
  if (source.Recorded) {
    // An empty `smooth` lets RegenerateSurface use the recorded smoothing; a settings file gets 1.
    return RegenerateSurface(library, *source.Recorded, RecordedSettingsName(*source.Recorded, *source.Path), smooth);
  }
  return GenerateSurface(library, source.Path, smooth.value_or(1));
}
