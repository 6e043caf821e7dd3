/*
 * Builds the explanation of one settings file by running the library's own reader over its bytes,
 * then a fixed series of passes over one shared Context: encoding problems, section problems, how
 * each key was settled, and values that convert but draw something unexpected. Each pass appends
 * findings to the same explanation. The encoding pass must run before ExplainKeys, because
 * TextUnreadable reads the findings it adds. When no file can be read, an empty model is read
 * instead, so every key takes its default and one "no-file" finding is added.
 */
#include "diagnostics/diagnostics.h"

#include <algorithm>
#include <filesystem>

#include "core/utf_text.h"
#include "diagnostics/diagnostics_context.h"
#include "diagnostics/diagnostics_words.h"
#include "ini_file.h"
#include "ini_load.h"
#include "record_rules.h"

namespace {

using diagnostics::Context;
using diagnostics::LineLabel;
using settings::SetupKey;

void ExplainKeys(const Context& c) {
  SettingsExplanation& out = c.Out;
  // Computed once for all keys; it is only true after FindEncodingProblems has added its findings.
  const bool unreadable = diagnostics::TextUnreadable(c);
  for (std::size_t k = 0; k < settings::SetupKeys.size(); ++k) {
    const SetupKey& key = settings::SetupKeys[k];
    const settings::SetupKeyOutcome& outcome = c.Report.Keys[k];
    KeyExplanation& explained = out.Keys[k];
    explained.Key = &key;
    explained.Name = Printable(key.Name);
    explained.Text = SetupValueText(out.Values, key.Field, c.Separator);
    explained.Integer = SetupInteger(out.Values, key.Field);
    explained.Real = SetupReal(out.Values, key.Field);
    explained.SectionLine = c.Report.SetupSection ? c.Report.SetupSection->Line : 0;
    // A key comes from the file only when a pair was found and it converted; a pair that failed to
    // convert leaves the default in use.
    const bool converted = outcome.Pair != nullptr && outcome.Failure == ini::ConvertFailure::None;
    explained.Source = converted ? ValueSource::File : ValueSource::Default;
    explained.EntryLine = converted ? outcome.Pair->Line : 0;
    // The first cause that holds wins, from the whole file down to the single key; a key whose
    // pair was found gets no cause here, and a rejected one gets its cause below.
    if (!out.FileFound) {
      explained.DefaultCause = "no settings file";
    } else if (unreadable) {
      explained.DefaultCause = "the file reads as empty";
    } else if (c.Report.SetupSection == nullptr) {
      explained.DefaultCause = "no [Setup] section";
    } else if (outcome.Pair == nullptr) {
      explained.DefaultCause = "not in [Setup]";
    }
    // With no pair there is no written value to report on.
    if (outcome.Pair == nullptr) continue;

    const std::u16string raw = c.Decoded(outcome.Pair->Value);
    if (outcome.Failure != ini::ConvertFailure::None) {
      RejectedPair rejected{outcome.Pair->Line, Printable(raw), outcome.Failure, outcome.FailurePosition,
                            ConversionReason(key, raw, outcome.Failure, outcome.FailurePosition, c.Separator)};
      explained.DefaultCause = "its value does not convert";
      c.Add("value-not-converted", rejected.Line,
            explained.Name + " = " + rejected.Raw + " does not convert: " + rejected.Reason + "; " + explained.Name +
                " keeps its default, " + explained.Text,
            explained.Name);
      explained.Rejected = std::move(rejected);
    } else if (key.Kind == settings::SetupKind::Float && HasDigitlessExponent(raw)) {
      c.Add("exponent-without-digits", outcome.Pair->Line,
            explained.Name + " = " + Printable(raw) + ": the exponent has no digits and counts as 0, so the value is " +
                explained.Text,
            explained.Name);
    }
  }
}

// Settings that convert and draw something, but hardly what was meant.
void FindSurprisingValues(const Context& c) {
  const settings::SetupValues& v = c.Out.Values;
  // Gives the entry line only for a key taken from the file; for a default it gives nullopt, so
  // the finding has no line.
  const auto line_of = [&](settings::SetupField field) -> std::optional<std::uint32_t> {
    for (const KeyExplanation& key : c.Out.Keys) {
      if (key.Key->Field == field && key.EntryLine != 0) return key.EntryLine;
    }
    return std::nullopt;
  };
  const settings::CrossSection cross_section = settings::CrossSectionFor(v.Columns);
  // Columns = 0 asks for the round tube, so only a nonzero count that also falls back to the tube
  // is reported.
  if (cross_section.Kind == settings::CrossSectionKind::Round && v.Columns != 0) {
    c.Add("columns-round-tube", line_of(settings::SetupField::Columns),
          "Columns = " + std::to_string(v.Columns) + " is not a side count the library draws (" +
              std::to_string(settings::MinPolygonSides) + " to " + std::to_string(settings::MaxPolygonSides) +
              "): it draws the round tube, exactly as Columns = 0",
          "Columns");
  } else if (cross_section.Kind == settings::CrossSectionKind::Nothing) {
    c.Add("columns-negative", line_of(settings::SetupField::Columns),
          "Columns = " + std::to_string(v.Columns) +
              " is negative: the library writes no cross-section points, so the grid's points keep whatever the host "
              "left in them",
          "Columns");
  }
  if (!settings::NamesAGrid(v.AspectRate)) {
    c.Add("aspect-rate-33x33", line_of(settings::SetupField::AspectRate),
          "Aspect rate = " + std::to_string(v.AspectRate) +
              " is neither 1 (65 × 17) nor 2 (129 × 9): the grid is 33 × 33, as with 0",
          "Aspect rate");
  }
  // The sum is compared at long double precision. For example, R1 = 100 and R2 = 30 give 130,
  // which is more than 127, so a finding is added.
  if (static_cast<long double>(v.R1) + v.R2 > 127) {
    const std::optional<std::uint32_t> line =
        line_of(settings::SetupField::R2) ? line_of(settings::SetupField::R2) : line_of(settings::SetupField::R1);
    c.Add("radii-leave-unit-box", line,
          "R1 + R2 = " + FloatText(static_cast<double>(static_cast<long double>(v.R1) + v.R2), c.Separator) +
              " is more than 127: the tube crosses the vertical axis and the surface leaves the unit box",
          "R2");
  }
}

// Explains the file whose bytes are `bytes`; the model keeps them.
SettingsExplanation ExplainBytes(std::string bytes, std::u16string_view separator, const std::string& display_path) {
  SettingsExplanation out;
  out.Path = display_path;
  out.AbsolutePath = ini::AbsolutePathForMessage(display_path);
  out.FileFound = true;
  out.DecimalSeparator = Printable(separator);
  // The bytes are moved into the model, and the Context below views model.Bytes, so the model must
  // outlive every pass.
  const ini::Model model = ini::ModelFromBytes(std::move(bytes), settings::SetupQuery());
  settings::SetupReport report;
  out.Values = settings::ReadSetup(model, separator, &report);
  out.Info = model.Info;
  if (report.SetupSection != nullptr) out.SetupLine = report.SetupSection->Line;

  // The Context holds these by reference, so they live exactly as long as the passes that fill
  // them.
  std::map<std::string, diagnostics::KindCount, std::less<>> counts;
  ini::NameUpperCaser upper_caser;
  const Context c{model, ini::TextOf(model), report, separator, model.Bytes, out, counts, upper_caser};
  diagnostics::FindEncodingProblems(c);
  diagnostics::FindSectionProblems(c);
  ExplainKeys(c);
  FindSurprisingValues(c);
  std::stable_sort(out.Findings.begin(), out.Findings.end(), [](const SettingsFinding& a, const SettingsFinding& b) {
    return a.Line.value_or(0) < b.Line.value_or(0);
  });
  return out;
}

}  // namespace

SettingsExplanation ExplainSettingsBytes(std::string_view bytes, std::u16string_view separator,
                                         const std::string& display_path) {
  // The view is copied into an owned string because the model keeps the bytes.
  return ExplainBytes(std::string(bytes), separator, display_path);
}

SettingsExplanation ExplainSettingsFile(const std::string& utf8_path, std::u16string_view separator) {
  // The host hands the library this path as UTF-16; one that is not UTF-8
  // has no such spelling.
  Utf16FromUtf8(utf8_path, "settings path " + utf8_path);

  // The reader's own file access: the same checks, lock and limits.
  std::optional<std::string> bytes = ini::ReadSettingsFile(utf8_path);
  // A readable file takes the full path; everything below handles a file that is missing or is a
  // directory.
  if (bytes) return ExplainBytes(std::move(*bytes), separator, utf8_path);

  SettingsExplanation out;
  out.Path = utf8_path;
  // An empty path is not resolved, so the message shows nothing.
  out.AbsolutePath = utf8_path.empty() ? "" : ini::AbsolutePathForMessage(utf8_path);
  out.DecimalSeparator = Printable(separator);
  const ini::Model empty;
  settings::SetupReport report;
  out.Values = settings::ReadSetup(empty, separator, &report);
  std::map<std::string, diagnostics::KindCount, std::less<>> counts;
  ini::NameUpperCaser upper_caser;
  // Bytes is empty and FileFound stays false, so each key's DefaultCause becomes "no settings
  // file".
  const Context c{empty, ini::TextOf(empty), report, separator, {}, out, counts, upper_caser};
  ExplainKeys(c);
  std::error_code error;
  // The error_code overload makes a failed check yield false instead of throwing.
  const bool directory = !utf8_path.empty() && std::filesystem::is_directory(utf8_path, error);
  // The finding has no line, so sorting would keep it at the front.
  c.Add("no-file", std::nullopt,
        utf8_path.empty() ? "no settings file given, so every key takes its default"
        : directory       ? "the path names a directory, not a settings file, so every key takes its default"
                          : "there is no file at this path, so every key takes its default");
  return out;
}
