/*
 * Reads the provenance record a mesh file carries and checks it against the record's own settings
 * bytes. ReadRecord picks a reader by the file's extension and hands a 3MF to merovane-full when
 * this program has no 3MF reader. It then decodes the JSON and explains the recorded bytes again
 * with the recorded separator, refusing the record when the values differ. ValuesReadDifferently
 * explains the same bytes with another separator and reports each key whose value changes.
 */
#include "cli/recorded_settings.h"

#include <bit>
#include <cstdint>

#include "cli/hand_off.h"
#include "core/file_names.h"
#include "core/generate.h"
#include "core/host_error.h"
#include "diagnostics/diagnostics.h"
#include "mesh/gltf_provenance.h"

namespace {

bool SameValues(const settings::SetupValues& a, const settings::SetupValues& b) {
  // Reals are compared by bit pattern, so 0.0 and -0.0 count as different and a NaN matches
  // itself: the match must be exact.
  return a.Type == b.Type && a.AspectRate == b.AspectRate && a.Count == b.Count &&
         std::bit_cast<std::uint64_t>(a.R1) == std::bit_cast<std::uint64_t>(b.R1) &&
         std::bit_cast<std::uint64_t>(a.R2) == std::bit_cast<std::uint64_t>(b.R2) && a.Columns == b.Columns &&
         a.Twist == b.Twist && a.Crystallized == b.Crystallized;
}

SettingsExplanation ExplainRecorded(const Provenance& made, std::u16string_view separator) {
  // Only called when SettingsBytes is set; when the record names no settings file, "settings" is
  // used as the name.
  return ExplainSettingsBytes(*made.SettingsBytes, separator, made.SettingsName.value_or("settings"));
}

}  // namespace

bool IsRecordingMeshFile(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  return extension == ".glb" || extension == ".gltf" || extension == ".3mf";
}

Provenance ReadRecord(const HostOptions& options, const std::string& path) {
  std::string json;
  if (LowerCaseExtension(path) == ".3mf") {
    // HandOffToFullHost never returns, so the next line runs only when a 3MF reader is present.
    if (options.Parts.ReadPrintingProvenance == nullptr) HandOffToFullHost(options);
    json = options.Parts.ReadPrintingProvenance(path);
  } else {
    json = GltfProvenanceJson(path);
  }
  Provenance made;
  try {
    made = DecodeProvenance(json);
  } catch (const HostError& error) {
    // The decoder's message is kept and prefixed with the file, so the user learns which mesh file
    // was at fault.
    throw HostError("cannot read what made " + path + ": " + error.what());
  }
  // The values must be what the bytes give with the recorded separator;
  // without bytes, the built-in defaults.
  const settings::SetupValues expected =
      made.SettingsBytes ? ExplainRecorded(made, Utf8ToUtf16(made.DecimalSeparator)).Values : settings::SetupDefaults;
  if (!SameValues(made.Values, expected)) {
    throw HostError("cannot read what made " + path +
                    ": its provenance record is broken: the recorded values are not what its settings bytes read "
                    "with its decimal separator");
  }
  return made;
}

std::vector<std::string> ValuesReadDifferently(const Provenance& made, std::u16string_view separator) {
  const std::u16string recorded_separator = Utf8ToUtf16(made.DecimalSeparator);
  // With no bytes, or with the same separator, nothing can be read differently, so no second
  // explanation is made.
  if (!made.SettingsBytes || recorded_separator == separator) return {};
  const SettingsExplanation then = ExplainRecorded(made, recorded_separator);
  const SettingsExplanation now = ExplainRecorded(made, separator);
  std::vector<std::string> changes;
  // Keys are paired by index between the two explanations of the same bytes.
  for (std::size_t k = 0; k < now.Keys.size(); ++k) {
    const KeyExplanation& before = then.Keys[k];
    const KeyExplanation& after = now.Keys[k];
    // A key counts as changed only when its integer or the bit pattern of its real differs.
    if (before.Integer == after.Integer &&
        std::bit_cast<std::uint64_t>(before.Real) == std::bit_cast<std::uint64_t>(after.Real)) {
      continue;
    }
    changes.push_back(after.Name + " would read " + after.Text +
                      (after.DefaultCause.empty() ? "" : " (" + after.DefaultCause + ")") + " instead of " +
                      before.Text);
  }
  return changes;
}

std::string RecordedSettingsName(const Provenance& made, const std::string& path) {
  if (!made.SettingsName) return "(none: the built-in defaults)";
  return *made.SettingsName + " (in " + path + ")";
}
