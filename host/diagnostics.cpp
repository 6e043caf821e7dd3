/*
 * Explains a settings file to a user. ExplainSettingsBytes parses the bytes into a model and runs
 * the library's ReadSetup with a report. It then passes one Context through a fixed sequence of
 * finders, each of which appends findings, and stable-sorts those findings by line. The order
 * matters: TextUnreadable looks for findings from FindEncodingProblems, and FindSurprisingValues
 * reads EntryLine values that ExplainKeys sets. ExplainSettingsFile reads through the reader's own
 * file access and, when that returns nothing, explains an empty model with a no-file finding
 * instead.
 */
#include "diagnostics.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "diagnostics_format.h"
#include "diagnostics_words.h"
#include "host_error.h"
#include "ini_file.h"
#include "ini_load.h"
#include "ini_lookup.h"
#include "ini_parse.h"

namespace {

using ini::SetupKey;

// Holds references only, to the model, report and output built in ExplainSettingsBytes or
// ExplainSettingsFile, so it must not outlive those locals.
struct Context {
  const ini::Model& Model;
  const ini::SetupReport& Report;
  std::u16string_view Separator;
  std::string_view Bytes;
  SettingsExplanation& Out;

  void Add(std::string code, std::optional<std::uint32_t> line, std::string message, std::string key = {},
           std::string suggestion = {}) const {
    // Findings added here carry no byte offset; only the encoding findings build their own with
    // one.
    Out.Findings.push_back(SettingsFinding{std::move(code), line, std::nullopt, std::move(message), std::move(key),
                                           std::move(suggestion)});
  }
};

std::string SectionLabel(const ini::Section& section) { return "[" + Printable(section.Name) + "]"; }

std::string LineLabel(std::uint32_t line) { return "line " + std::to_string(line); }

std::string Hex(unsigned byte) {
  char text[8];
  // For a byte value from 0 to 255 this is four characters, such as 0xC3, which fits the 8-byte
  // buffer.
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The key of the table that `name` is, letter case disregarded as the
// reader disregards it; null for any other name.
const SetupKey* KnownKey(std::u16string_view name) {
  // A linear scan of the key table that returns the first name equal without regard to case.
  for (const SetupKey& key : ini::SetupKeys) {
    if (ini::NamesEqual(name, key.Name)) return &key;
  }
  return nullptr;
}

// Only valid for a pointer into ini::SetupKeys, such as one from KnownKey; Report.Keys and
// Out.Keys are indexed in the same order.
std::size_t KeyIndex(const SetupKey& key) { return static_cast<std::size_t>(&key - ini::SetupKeys.data()); }

std::string DefaultText(const SetupKey& key, std::u16string_view separator) {
  return SetupValueText(ini::SetupDefaults, key.Field, separator);
}

// The line of the text on which byte `offset` lies: line breaks are CR LF, a
// lone CR or a lone LF, as the reader splits lines.
std::uint32_t LineOfByte(std::string_view bytes, std::size_t offset) {
  std::uint32_t line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  }
  return line;
}

// A text without a byte-order mark whose every other byte is zero is UTF-16.
// Settings files are mostly ASCII, so most pairs of the first kilobyte show
// the zero on the same side. Returns "little-endian", "big-endian" or empty.
std::string Utf16WithoutMark(std::string_view bytes) {
  // At most the first 1024 bytes, as 512 pairs; an odd last byte is left out.
  const std::size_t pairs = std::min<std::size_t>(bytes.size(), 1024) / 2;
  if (pairs == 0) return {};
  std::size_t little = 0, big = 0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const char first = bytes[2 * k], second = bytes[2 * k + 1];
    if (first != 0 && second == 0) ++little;
    if (first == 0 && second != 0) ++big;
  }
  // "[S" saved as little-endian UTF-16 is 5B 00 53 00: both pairs have the zero second, so little
  // = 2 of 2 pairs.
  if (2 * little >= pairs && little > big) return "little-endian";
  if (2 * big >= pairs && big > little) return "big-endian";
  return {};
}

// Byte offset of the U+0000 that ended the text.
std::optional<std::size_t> NulByteOffset(std::string_view bytes, ini::Encoding encoding) {
  switch (encoding) {
    case ini::Encoding::Utf8:
    case ini::Encoding::Utf8Bom: {
      const std::size_t at = bytes.find('\0');
      if (at != std::string_view::npos) return at;
      break;
    }
    case ini::Encoding::Utf16LE:
    case ini::Encoding::Utf16BE:
      // The search starts at offset 2 and steps by whole units, so the first two bytes are never
      // taken for the terminator.
      for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        if (bytes[at] == 0 && bytes[at + 1] == 0) return at;
      }
      break;
  }
  return std::nullopt;
}

// Bytes that decode to no text: the file counts as empty.
bool TextUnreadable(const Context& c) {
  for (const SettingsFinding& finding : c.Out.Findings) {
    // These two codes come only from FindEncodingProblems, so this answer is right only after that
    // has run.
    if (finding.Code == "invalid-utf8" || finding.Code == "utf16-without-mark") return true;
  }
  return false;
}

void FindEncodingProblems(const Context& c) {
  const ini::TextInfo& info = c.Model.Info;
  // Only text read as plain UTF-8, without a mark, is checked for a missing UTF-16 mark.
  if (info.Enc == ini::Encoding::Utf8) {
    if (const std::string order = Utf16WithoutMark(c.Bytes); !order.empty()) {
      SettingsFinding finding{"utf16-without-mark", 1, 0,
                              "the file looks like UTF-16 " + order +
                                  " text without a byte-order mark: the library reads it as UTF-8, where its first "
                                  "zero byte ends the text, so every key takes its default; save it as UTF-8, or as "
                                  "UTF-16 with a byte-order mark",
                              {}, {}};
      c.Out.Findings.push_back(std::move(finding));
      return;  // the bad bytes and the early end that follow are this one fault
    }
  }
  if (info.InvalidUtf8Offset) {
    const std::size_t offset = *info.InvalidUtf8Offset;
    // Relies on the reader's offset lying inside Bytes.
    const unsigned byte = static_cast<unsigned char>(c.Bytes[offset]);
    c.Out.Findings.push_back(SettingsFinding{
        "invalid-utf8", LineOfByte(c.Bytes, offset), offset,
        "byte " + Hex(byte) + " at offset " + std::to_string(offset) +
            " is not valid UTF-8, so the library reads the whole file as empty and every key takes its default; a "
            "character saved in another encoding (such as Latin-1)? Save the file as UTF-8",
        {}, {}});
  }
  if (info.NulLine) {
    const std::optional<std::size_t> offset = NulByteOffset(c.Bytes, info.Enc);
    std::string message;
    // FF FE 00 00 is the little-endian UTF-32 mark, so the zero unit right after FF FE comes from
    // the mark itself.
    if (info.Enc == ini::Encoding::Utf16LE && c.Bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) {
      message = "the file starts with the UTF-32 mark FF FE 00 00, which the library reads as the UTF-16 mark "
                "followed by a U+0000 character: the text ends at once and every key takes its default; save it as "
                "UTF-8 or UTF-16";
    } else {
      message = "a U+0000 (zero) character ends the text here: the library reads nothing after it";
      // With 100 bytes and the zero at offset 40, the message says 59 bytes are not read.
      if (offset) message += " (the " + std::to_string(c.Bytes.size() - *offset - 1) + " bytes after it are not read)";
    }
    c.Out.Findings.push_back(SettingsFinding{"nul-ends-text", *info.NulLine, offset, std::move(message), {}, {}});
  }
}

// A line that starts with "[" but does not end with "]". `section` is the
// section the reader keeps it in, null when it came before any header.
void ReportNotAHeader(const Context& c, std::uint32_t line, std::u16string_view text, const ini::Section* section) {
  const std::size_t close = text.find(u']');
  const bool looks_like_setup =
      close != std::u16string_view::npos && ini::NamesEqual(ini::Trim(text.substr(1, close - 1)), ini::SetupSectionName);
  std::string message = Quoted(Printable(text)) + " is not a section header: a header line must end with \"]\"";
  if (close == std::u16string_view::npos) {
    message += ", and this one has no \"]\"";
  } else {
    message += ", and this one has " + Quoted(Printable(ini::Trim(text.substr(close + 1)))) +
               " after it (comments go on a line of their own)";
  }
  if (section != nullptr) {
    message += "; the lines after it stay in section " + SectionLabel(*section) + " of " + LineLabel(section->Line);
  } else {
    message += "; the lines after it are ignored, as no section header comes before them";
  }
  // The key "Setup" is set only when the bracketed name is Setup, and that tags the finding for
  // it.
  c.Add("not-a-header", line, std::move(message), looks_like_setup ? "Setup" : "");
}

void FindOrphanLines(const Context& c) {
  for (const ini::OrphanLine& orphan : c.Model.Orphans) {
    // Expects each orphan line to hold text, since front() is read without a check.
    if (orphan.Text.front() == u'[') {
      ReportNotAHeader(c, orphan.Line, orphan.Text, nullptr);
      continue;
    }
    const std::size_t equals = orphan.Text.find(u'=');
    const SetupKey* key =
        equals == std::u16string::npos ? nullptr : KnownKey(ini::Trim(std::u16string_view(orphan.Text).substr(0, equals)));
    std::string message = Quoted(Printable(orphan.Text)) + " comes before the first section header, so the library ignores it";
    if (key != nullptr) message += "; put it under [Setup]";
    c.Add("before-first-header", orphan.Line, std::move(message), key ? Printable(key->Name) : "");
  }
}

void FindMissingSetup(const Context& c) {
  // An unreadable file already has its own finding, and a missing [Setup] follows from that, so it
  // is not reported twice.
  if (c.Report.SetupSection != nullptr || TextUnreadable(c)) return;
  if (c.Model.Sections.empty() && c.Model.Orphans.empty()) {
    c.Add("no-setup-section", std::nullopt, "the file holds no settings, so every key takes its default");
    return;
  }
  std::string message = "there is no [Setup] section, so every key takes its default";
  const ini::Section* closest = nullptr;
  for (const ini::Section& section : c.Model.Sections) {
    // The first section in file order whose name is within distance 2 of Setup becomes the
    // suggestion.
    if (NameDistance(section.Name, ini::SetupSectionName) <= 2) {
      closest = &section;
      break;
    }
  }
  if (closest != nullptr) {
    message += "; did you mean [Setup] for " + SectionLabel(*closest) + " on " + LineLabel(closest->Line) + "?";
  }
  c.Add("no-setup-section", std::nullopt, std::move(message), {}, closest ? "Setup" : "");
}

// Later sections named Setup: the reader never looks at them.
void FindLaterSetupSections(const Context& c) {
  const ini::Section* first = c.Report.SetupSection;
  if (first == nullptr) return;
  for (const ini::Section& section : c.Model.Sections) {
    // The reader's Setup section is skipped, and so is any section not named Setup.
    if (&section == first || !ini::NamesEqual(section.Name, ini::SetupSectionName)) continue;
    c.Add("second-setup-section", section.Line,
          "a second " + SectionLabel(section) + " section: the library reads only the first one, on " +
              LineLabel(first->Line) + ", and ignores this one");
    for (const ini::Entry& entry : section.Entries) {
      const SetupKey* key = entry.Kind == ini::EntryKind::Pair ? KnownKey(entry.Name) : nullptr;
      if (key == nullptr) continue;
      const ini::SetupKeyOutcome& used = c.Report.Keys[KeyIndex(*key)];
      std::string message = Printable(entry.Name) + " = " + Printable(entry.Value) + " is in the second [Setup] section and is ignored; ";
      // A null Pair means the key is absent from the first section, so the value shown is the
      // default instead of a line.
      if (used.Pair != nullptr) {
        message += "the first section's " + Printable(key->Name) + ", on " + LineLabel(used.Pair->Line) + ", is the one read";
      } else {
        message += Printable(key->Name) + " is missing from the first section, so it takes its default, " +
                   DefaultText(*key, c.Separator);
      }
      c.Add("key-in-second-setup", entry.Line, std::move(message), Printable(key->Name));
    }
  }
}

void ReportRepeatedKey(const Context& c, const ini::Entry& entry, const SetupKey& key) {
  const ini::SetupKeyOutcome& used = c.Report.Keys[KeyIndex(key)];
  const std::string name = Printable(key.Name);
  std::string message = name + " appears again (" + Printable(entry.Value) + "): the library reads only the first " +
                        name + ", on " + LineLabel(used.Pair->Line);
  if (used.Failure == ini::ConvertFailure::None) {
    message += " (" + Printable(used.Pair->Value) + "), and ignores this one";
  } else {
    // When the kept pair failed to convert, the default is in force, and this later value still
    // does not take its place.
    message += ", which does not convert, so " + name + " takes its default, " + DefaultText(key, c.Separator) +
               "; this one is never read";
  }
  c.Add("repeated-key", entry.Line, std::move(message), name);
}

void ReportUnknownKey(const Context& c, const ini::Entry& entry) {
  if (entry.Name.empty()) {
    c.Add("unknown-key", entry.Line, "a pair without a name (= " + Printable(entry.Value) + "): the library ignores it");
    return;
  }
  const std::u16string_view closest = ClosestSetupKey(entry.Name);
  std::string message = Quoted(Printable(entry.Name)) + " is not a key the library reads";
  if (!closest.empty()) {
    message += "; did you mean " + Quoted(Printable(closest)) + "?";
    // The closest key "Twsit" looks like a misspelling, so the note confirms the table's spelling.
    if (closest == u"Twsit") message += " (the key is spelled this way)";
  } else {
    message += " (it reads Type, Aspect rate, Count, R1, R2, Columns, Twsit and Crystallized)";
  }
  c.Add("unknown-key", entry.Line, std::move(message), Printable(entry.Name), Printable(closest));
}

// A line without "=" in Setup: perhaps "Count 3" or "Count: 3".
void ReportBareLine(const Context& c, const ini::Entry& entry) {
  std::string message = Quoted(Printable(entry.Name)) + " has no \"=\", so the library ignores it";
  const std::u16string_view line = entry.Name;
  // For "Count: 3", end stops at the colon; word is "Count", and rest ": 3" loses the colon and is
  // trimmed to "3", giving the hint Count = 3. With no separator, end is the whole line.
  const std::size_t end = std::min(line.find_first_of(u": \t"), line.size());
  const std::u16string_view word = line.substr(0, end);
  std::u16string_view rest = line.substr(end);
  if (rest.starts_with(u':')) rest.remove_prefix(1);
  rest = ini::Trim(rest);
  const SetupKey* known = KnownKey(word);
  // An exact key gives its table spelling; otherwise the closest key is used, which may be empty,
  // and then no hint is given.
  const std::u16string_view key = known != nullptr ? known->Name : ClosestSetupKey(word);
  if (!key.empty() && !rest.empty()) message += "; write " + Quoted(Printable(key) + " = " + Printable(rest)) + "?";
  c.Add("bare-line", entry.Line, std::move(message), Printable(key));
}

void FindSetupEntries(const Context& c) {
  for (const ini::Section& section : c.Model.Sections) {
    const bool first_setup = &section == c.Report.SetupSection;
    for (const ini::Entry& entry : section.Entries) {
      // A line starting with "[" inside any section is a failed header, so it is reported before
      // the check for the first Setup section.
      if (!entry.Name.empty() && entry.Name.front() == u'[') {
        // A pair keeps its name before "=": enough to show the bracket.
        const std::u16string text = entry.Kind == ini::EntryKind::Bare ? entry.Name : entry.Name + u" = " + entry.Value;
        ReportNotAHeader(c, entry.Line, text, &section);
        continue;
      }
      // Every check after this applies only to the entries of the Setup section the reader used.
      if (!first_setup) continue;
      if (entry.Kind == ini::EntryKind::Bare) {
        ReportBareLine(c, entry);
        continue;
      }
      const SetupKey* key = KnownKey(entry.Name);
      if (key == nullptr) {
        ReportUnknownKey(c, entry);
      } else if (c.Report.Keys[KeyIndex(*key)].Pair != &entry) {
        ReportRepeatedKey(c, entry, *key);
      }
    }
  }
}

void ExplainKeys(const Context& c) {
  SettingsExplanation& out = c.Out;
  const bool unreadable = TextUnreadable(c);
  // Out.Keys is indexed in parallel with ini::SetupKeys and Report.Keys.
  for (std::size_t k = 0; k < ini::SetupKeys.size(); ++k) {
    const SetupKey& key = ini::SetupKeys[k];
    const ini::SetupKeyOutcome& outcome = c.Report.Keys[k];
    KeyExplanation& explained = out.Keys[k];
    explained.Key = &key;
    explained.Name = Printable(key.Name);
    // The values come from out.Values, the result of ReadSetup: the file's value when it
    // converted, the default otherwise.
    explained.Text = SetupValueText(out.Values, key.Field, c.Separator);
    explained.Integer = SetupInteger(out.Values, key.Field);
    explained.Real = SetupReal(out.Values, key.Field);
    explained.SectionLine = c.Report.SetupSection ? c.Report.SetupSection->Line : 0;
    const bool converted = outcome.Pair != nullptr && outcome.Failure == ini::ConvertFailure::None;
    explained.Source = converted ? ValueSource::File : ValueSource::Default;
    explained.EntryLine = converted ? outcome.Pair->Line : 0;
    // The first matching cause wins, from the widest one (no file) down to the key's own absence.
    if (!out.FileFound) {
      explained.DefaultCause = "no settings file";
    } else if (unreadable) {
      explained.DefaultCause = "the file reads as empty";
    } else if (c.Report.SetupSection == nullptr) {
      explained.DefaultCause = "no [Setup] section";
    } else if (outcome.Pair == nullptr) {
      explained.DefaultCause = "not in [Setup]";
    }
    // A key with no pair has no value to check or convert.
    if (outcome.Pair == nullptr) continue;

    const std::u16string_view raw = outcome.Pair->Value;
    if (outcome.Failure != ini::ConvertFailure::None) {
      RejectedPair rejected{outcome.Pair->Line, Printable(raw), outcome.Failure, outcome.FailurePosition,
                            ConversionReason(key, raw, outcome.Failure, outcome.FailurePosition, c.Separator)};
      // A failed conversion replaces any cause set above with the more specific one.
      explained.DefaultCause = "its value does not convert";
      c.Add("value-not-converted", rejected.Line,
            explained.Name + " = " + rejected.Raw + " does not convert: " + rejected.Reason + "; " + explained.Name +
                " keeps its default, " + explained.Text,
            explained.Name);
      explained.Rejected = std::move(rejected);
    } else if (key.Kind == ini::SetupKind::Float && HasDigitlessExponent(raw)) {
      c.Add("exponent-without-digits", outcome.Pair->Line,
            explained.Name + " = " + Printable(raw) + ": the exponent has no digits and counts as 0, so the value is " +
                explained.Text,
            explained.Name);
    }
  }
}

// Settings that convert and draw something, but hardly what was meant.
void FindSurprisingValues(const Context& c) {
  const ini::SetupValues& v = c.Out.Values;
  const auto line_of = [&](ini::SetupField field) -> std::optional<std::uint32_t> {
    // The line of the field's pair, only when that pair converted; EntryLine is 0 otherwise.
    for (const KeyExplanation& key : c.Out.Keys) {
      if (key.Key->Field == field && key.EntryLine != 0) return key.EntryLine;
    }
    return std::nullopt;
  };
  // Columns of 1, 2 or 9 and up draw the round tube; 0 is the round tube itself and gets no
  // finding.
  if (v.Columns > 0 && (v.Columns < 3 || v.Columns > 8)) {
    c.Add("columns-round-tube", line_of(ini::SetupField::Columns),
          "Columns = " + std::to_string(v.Columns) +
              " is not a side count the library draws (3 to 8): it draws the round tube, exactly as Columns = 0",
          "Columns");
  } else if (v.Columns < 0) {
    c.Add("columns-negative", line_of(ini::SetupField::Columns),
          "Columns = " + std::to_string(v.Columns) +
              " is negative: the library writes no cross-section points, so the grid's points keep whatever the host "
              "left in them",
          "Columns");
  }
  if (v.AspectRate != 0 && v.AspectRate != 1 && v.AspectRate != 2) {
    c.Add("aspect-rate-33x33", line_of(ini::SetupField::AspectRate),
          "Aspect rate = " + std::to_string(v.AspectRate) +
              " is neither 1 (65 × 17) nor 2 (129 × 9): the grid is 33 × 33, as with 0",
          "Aspect rate");
  }
  // The sum is taken as long double for the comparison and narrowed to double only for the text.
  if (static_cast<long double>(v.R1) + v.R2 > 127) {
    const std::optional<std::uint32_t> line =
        line_of(ini::SetupField::R2) ? line_of(ini::SetupField::R2) : line_of(ini::SetupField::R1);
    c.Add("radii-leave-unit-box", line,
          "R1 + R2 = " + FloatText(static_cast<double>(static_cast<long double>(v.R1) + v.R2), c.Separator) +
              " is more than 127: the tube crosses the vertical axis and the surface leaves the unit box",
          "R2");
  }
}

}  // namespace

SettingsExplanation ExplainSettingsBytes(std::string_view bytes, std::u16string_view separator,
                                         const std::string& display_path) {
  SettingsExplanation out;
  out.Path = display_path;
  out.AbsolutePath = ini::AbsolutePathForMessage(display_path);
  // Bytes were given, so the file counts as found, and "no settings file" never becomes a cause
  // here.
  out.FileFound = true;
  out.DecimalSeparator = Printable(separator);
  const ini::Model model = ini::ModelFromBytes(bytes);
  ini::SetupReport report;
  // The report filled here supplies the Setup section and each key's kept pair and conversion
  // outcome to every finder below.
  out.Values = ini::ReadSetup(model, separator, &report);
  out.Info = model.Info;
  if (report.SetupSection != nullptr) out.SetupLine = report.SetupSection->Line;

  // The finders run in the order their findings depend on, as the overview above describes.
  const Context c{model, report, separator, bytes, out};
  FindEncodingProblems(c);
  FindOrphanLines(c);
  FindMissingSetup(c);
  FindLaterSetupSections(c);
  FindSetupEntries(c);
  ExplainKeys(c);
  FindSurprisingValues(c);
  std::stable_sort(out.Findings.begin(), out.Findings.end(), [](const SettingsFinding& a, const SettingsFinding& b) {
    return a.Line.value_or(0) < b.Line.value_or(0);
  });
  return out;
}

SettingsExplanation ExplainSettingsFile(const std::string& utf8_path, std::u16string_view separator) {
  // The host hands the library this path as UTF-16; one that is not UTF-8
  // has no such spelling.
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // This is a length-only pass: with no buffer, ICU reports U_BUFFER_OVERFLOW_ERROR for text that
  // would convert, so only other failures mean ill-formed UTF-8.
  u_strFromUTF8(nullptr, 0, &length, utf8_path.data(), static_cast<int32_t>(utf8_path.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    throw HostError("settings path " + utf8_path + " is not valid UTF-8");
  }

  // The reader's own file access: the same checks, lock and limits.
  const std::optional<std::string> bytes = ini::ReadSettingsFile(utf8_path);
  // Whenever the reader returns bytes, even empty ones, the full explanation runs.
  if (bytes) return ExplainSettingsBytes(*bytes, separator, utf8_path);

  SettingsExplanation out;
  out.Path = utf8_path;
  // An empty path has no absolute form to show.
  out.AbsolutePath = utf8_path.empty() ? "" : ini::AbsolutePathForMessage(utf8_path);
  out.DecimalSeparator = Printable(separator);
  const ini::Model empty;
  ini::SetupReport report;
  // Reading an empty model yields every default, and the report records no pairs, so ExplainKeys
  // adds no findings.
  out.Values = ini::ReadSetup(empty, separator, &report);
  const Context c{empty, report, separator, {}, out};
  ExplainKeys(c);
  std::error_code error;
  // The error_code form does not throw; a path it cannot look at counts as not a directory and
  // gets the no-file message.
  const bool directory = !utf8_path.empty() && std::filesystem::is_directory(utf8_path, error);
  c.Add("no-file", std::nullopt,
        utf8_path.empty() ? "no settings file given, so every key takes its default"
        : directory       ? "the path names a directory, not a settings file, so every key takes its default"
                          : "there is no file at this path, so every key takes its default");
  return out;
}
