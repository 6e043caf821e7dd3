// The explanation for tools and editors: one JSON document.
#include <nlohmann/json.hpp>

#include "diagnostics/report.h"

#include "core/utf_text.h"

namespace {

using json = nlohmann::ordered_json;

// Compact encoding names for tools; a value outside the four listed cases yields an empty string
// instead of a null pointer.
const char* EncodingName(ini::Encoding encoding) {
  switch (encoding) {
    case ini::Encoding::Utf8: return "UTF-8";
    case ini::Encoding::Utf8Bom: return "UTF-8 BOM";
    case ini::Encoding::Utf16LE: return "UTF-16LE";
    case ini::Encoding::Utf16BE: return "UTF-16BE";
  }
  return "";
}

const char* KindName(settings::SetupKind kind) {
  switch (kind) {
    case settings::SetupKind::Integer: return "integer";
    case settings::SetupKind::Float: return "float";
    case settings::SetupKind::Boolean: return "boolean";
  }
  return "";
}

// Hyphenated names for the "failure" member of a rejected value, one per ini::ConvertFailure case,
// empty for anything else.
const char* FailureName(ini::ConvertFailure failure) {
  switch (failure) {
    case ini::ConvertFailure::None: return "none";
    case ini::ConvertFailure::Empty: return "empty";
    case ini::ConvertFailure::LoneSign: return "lone-sign";
    case ini::ConvertFailure::NoDigits: return "no-digits";
    case ini::ConvertFailure::UnexpectedCharacter: return "unexpected-character";
    case ini::ConvertFailure::OutOfRange: return "out-of-range";
    case ini::ConvertFailure::ExponentTooLarge: return "exponent-too-large";
  }
  return "";
}

// A line of 0 is read as no line and written as null, any other as its number, so tools need not
// treat 0 specially.
json LineOrNull(std::uint32_t line) { return line == 0 ? json(nullptr) : json(line); }

json KeyJson(const KeyExplanation& key) {
  json j;
  j["key"] = key.Name;
  j["type"] = KindName(key.Key->Kind);
  // The "value" takes the JSON type that "type" names: a Boolean key stored in Integer becomes
  // true for any nonzero value, so 2 is written as true, not 2.
  switch (key.Key->Kind) {
    case settings::SetupKind::Integer: j["value"] = key.Integer; break;
    case settings::SetupKind::Float: j["value"] = key.Real; break;
    case settings::SetupKind::Boolean: j["value"] = key.Integer != 0; break;
  }
  j["text"] = key.Text;
  j["source"] = key.Source == ValueSource::File ? "file" : "default";
  j["sectionLine"] = LineOrNull(key.SectionLine);
  j["line"] = LineOrNull(key.EntryLine);
  j["defaultCause"] = key.DefaultCause.empty() ? json(nullptr) : json(key.DefaultCause);
  if (key.Rejected) {
    // Position is written one-based, so a failure at the first character (Position 0) reports 1.
    j["rejected"] = {{"line", key.Rejected->Line},
                     {"raw", key.Rejected->Raw},
                     {"failure", FailureName(key.Rejected->Failure)},
                     {"position", key.Rejected->Position + 1},
                     {"reason", key.Rejected->Reason}};
  } else {
    // Written as null rather than left out, so every key object carries the same members.
    j["rejected"] = nullptr;
  }
  return j;
}

json FindingJson(const SettingsFinding& finding) {
  json j;
  j["code"] = finding.Code;
  j["line"] = finding.Line ? json(*finding.Line) : json(nullptr);
  j["byteOffset"] = finding.ByteOffset ? json(*finding.ByteOffset) : json(nullptr);
  j["key"] = finding.Key.empty() ? json(nullptr) : json(finding.Key);
  j["suggestion"] = finding.Suggestion.empty() ? json(nullptr) : json(finding.Suggestion);
  j["message"] = finding.Message;
  return j;
}

json KnotJson(const KnotName& knot) {
  json j;
  j["name"] = knot.Name;
  j["notation"] = knot.Notation.empty() ? json(nullptr) : json(knot.Notation);
  j["turns"] = knot.Turns;
  j["windings"] = knot.Windings;
  j["drawnTurns"] = knot.DrawnTurns;
  j["drawnWindings"] = knot.DrawnWindings;
  j["mirrored"] = knot.Mirrored;
  j["crossingNumber"] = knot.CrossingNumber ? json(*knot.CrossingNumber) : json(nullptr);
  return j;
}

json ShapeJson(const ShapeReport& shape) {
  json j;
  // Without facts only the failure goes in; "sentences" is added in both cases, and ShapeSentences
  // then gives the single "not generated" sentence.
  if (!shape.Facts) {
    j["error"] = shape.Failure;
  } else {
    const ShapeFacts& facts = *shape.Facts;
    j["knot"] = KnotJson(facts.Knot);
    j["flat"] = facts.Flat;
    j["noArea"] = facts.NoArea;
    j["crossingTrianglePairs"] = facts.CrossingTrianglePairs ? json(*facts.CrossingTrianglePairs) : json(nullptr);
    // The triangle count follows the pair count's presence: both are null when the crossings were
    // not counted, even though CrossingTriangles itself holds 0 then.
    j["crossingTriangles"] = facts.CrossingTrianglePairs ? json(facts.CrossingTriangles) : json(nullptr);
  }
  j["sentences"] = ShapeSentences(shape);
  return j;
}

// Paths and file text are UTF-8 already, but a path may hold a stray byte,
// which no JSON writer takes.
void MakeWellFormed(json& value) {
  // Strings are repaired in place, and arrays and objects are walked recursively; numbers,
  // booleans and null pass unchanged.
  if (value.is_string()) {
    value = WellFormedUtf8(value.get_ref<const std::string&>());
  } else if (value.is_structured()) {
    for (json& member : value) MakeWellFormed(member);
  }
}

}  // namespace

json ExplanationDocument(const SettingsExplanation& e, const ShapeReport* shape) {
  json document;
  document["file"] = {{"path", e.Path},
                      {"absolutePath", e.AbsolutePath},
                      {"found", e.FileFound},
                      {"bytes", e.Info.ByteCount},
                      {"lines", e.Info.LineCount},
                      {"encoding", e.FileFound ? json(EncodingName(e.Info.Enc)) : json(nullptr)}};
  document["decimalSeparator"] = e.DecimalSeparator;
  document["setupSectionLine"] = e.SetupLine ? json(*e.SetupLine) : json(nullptr);
  // The arrays are set before filling, so no keys or no findings still give [] rather than the
  // null an untouched member would stay.
  document["keys"] = json::array();
  for (const KeyExplanation& key : e.Keys) document["keys"].push_back(KeyJson(key));
  document["findings"] = json::array();
  for (const SettingsFinding& finding : e.Findings) document["findings"].push_back(FindingJson(finding));
  if (shape) document["shape"] = ShapeJson(*shape);
  // Run last, over the whole document including the shape, because dump() throws on invalid UTF-8
  // by default.
  MakeWellFormed(document);
  return document;
}

void WriteExplanationJson(const SettingsExplanation& e, std::ostream& out, const ShapeReport* shape) {
  // Two-space indentation, with a newline after the closing brace.
  out << ExplanationDocument(e, shape).dump(2) << '\n';
}
