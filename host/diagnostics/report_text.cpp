// The explanation for people: the file, the eight keys with their values and
// sources, then the findings, each "FILE:LINE: message" as editors expect.
#include <algorithm>

#include "diagnostics/report.h"

namespace {

const char* EncodingName(ini::Encoding encoding) {
  switch (encoding) {
    case ini::Encoding::Utf8: return "UTF-8";
    // Spelled out for people, unlike the compact names of the JSON form.
    case ini::Encoding::Utf8Bom: return "UTF-8 with byte-order mark";
    case ini::Encoding::Utf16LE: return "UTF-16 little-endian";
    case ini::Encoding::Utf16BE: return "UTF-16 big-endian";
  }
  return "";
}

std::string Padded(const std::string& text, std::size_t width) {
  // Names and values here are ASCII, apart from a separator such as "٫".
  std::size_t shown = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "1٫5" is four bytes but
  // three characters, so padding it to 5 adds two spaces, not one.
  for (const char byte : text) shown += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  // Text already at or past the width gets no padding rather than a wrapped-around count.
  return text + std::string(width > shown ? width - shown : 0, ' ');
}

void WriteKey(const KeyExplanation& key, std::size_t name_width, std::size_t value_width, std::ostream& out) {
  out << "  " << Padded(key.Name, name_width) << "  " << Padded(key.Text, value_width) << "  ";
  // A value from the file ends with its line; only defaults go on to their cause and any rejected
  // entry.
  if (key.Source == ValueSource::File) {
    out << "from line " << key.EntryLine << '\n';
    return;
  }
  out << "default";
  if (!key.DefaultCause.empty()) out << " (" << key.DefaultCause << ")";
  out << '\n';
  if (key.Rejected) {
    // Lines the rejected entry up under the source column (two leading spaces plus each column and
    // its two-space gap) and indents it two more.
    const std::string indent(2 + name_width + 2 + value_width + 2 + 2, ' ');
    out << indent << "line " << key.Rejected->Line << ": " << key.Name << " = " << key.Rejected->Raw << '\n';
    out << indent << key.Rejected->Reason << '\n';
  }
}

}  // namespace

void WriteExplanationText(const SettingsExplanation& e, std::ostream& out, const ShapeReport* shape) {
  out << "settings file " << e.Path << '\n';
  if (e.FileFound) {
    out << "  " << e.Info.ByteCount << " bytes, " << e.Info.LineCount << " lines, " << EncodingName(e.Info.Enc)
        << '\n';
  }
  out << "  decimal separator of this locale: \"" << e.DecimalSeparator << "\"\n";
  if (e.SetupLine) out << "  [Setup] on line " << *e.SetupLine << '\n';
  out << '\n';

  std::size_t name_width = 0, value_width = 0;
  for (const KeyExplanation& key : e.Keys) {
    name_width = std::max(name_width, key.Name.size());
    value_width = std::max(value_width, key.Text.size());
  }
  for (const KeyExplanation& key : e.Keys) WriteKey(key, name_width, value_width, out);

  // Values that did not convert are told with their key above.
  std::size_t told = 0;
  for (const SettingsFinding& finding : e.Findings) {
    // Skipped because WriteKey already shows these under their key; told counts what is printed,
    // so the heading appears only before the first.
    if (finding.Code == "value-not-converted") continue;
    if (told++ == 0) out << "\nfindings\n";
    out << "  " << FindingPlace(e, finding) << finding.Message << '\n';
  }
  // Tests the full list, so when every finding was a skipped value-not-converted, neither the
  // heading nor this line is printed.
  if (e.Findings.empty()) out << "\nno findings: the library reads the file as written\n";
  if (shape) {
    out << "\nshape\n";
    for (const std::string& sentence : ShapeSentences(*shape)) out << "  " << sentence << '\n';
  }
}

void WarnAboutSettings(const std::optional<SettingsExplanation>& explanation, std::ostream& err) {
  if (!explanation) return;
  for (const SettingsFinding& finding : explanation->Findings) {
    // Unlike the text report, every finding is warned, value-not-converted included.
    err << "merovane: warning: " << FindingPlace(*explanation, finding) << finding.Message << '\n';
  }
}

std::string FindingPlace(const SettingsExplanation& explanation, const SettingsFinding& finding) {
  // A line is preferred over a byte offset when a finding has both.
  if (finding.Line) return explanation.Path + ":" + std::to_string(*finding.Line) + ": ";
  if (finding.ByteOffset) return explanation.Path + ": byte " + std::to_string(*finding.ByteOffset) + ": ";
  return explanation.Path + ": ";
}
