// Findings about the sections and entries of a settings file: what the
// reader skips, and what in Setup it never reads. One pass over the lines,
// keeping nothing of them but the section it is in.
#include <algorithm>

#include "diagnostics/diagnostics_context.h"
#include "diagnostics/diagnostics_words.h"
#include "ini_parse.h"

namespace diagnostics {
namespace {

using settings::SetupKey;

// The keys the library reads, in the table's order: "Type, Aspect rate, …
// and Crystallized".
std::string KeyList() {
  std::string list;
  for (std::size_t k = 0; k < settings::SetupKeys.size(); ++k) {
    // Puts ", " between keys and " and " before the last one: with three keys, k 1 gives ", " and
    // k 2 gives " and ", so "A, B and C". A single key gets no separator.
    if (k > 0) list += k + 1 == settings::SetupKeys.size() ? " and " : ", ";
    list += Printable(settings::SetupKeys[k].Name);
  }
  return list;
}

// The section the pass is in.
struct CurrentSection {
  // Span of the header's name in c.Text, decoded only when a message needs it. Line is the
  // header's line number, which messages about lines that stay in this section cite.
  ini::Span Name;
  std::uint32_t Line = 0;
  bool FirstSetup = false;  // the Setup section the reader reads
  bool LaterSetup = false;  // another section named Setup, which it never reads
};

// A line that starts with "[" but does not end with "]". `section` is the
// section the reader keeps it in, null when it came before any header.
void ReportNotAHeader(const Context& c, std::uint32_t line, std::u16string_view text, const CurrentSection* section) {
  const std::size_t close = text.find(u']');
  // The text between "[" and the first "]" is trimmed and compared as a section name with Setup. A
  // match makes the finding carry "Setup" as its last argument; "[Setup] ; main" gives close 6 and
  // the name "Setup".
  const bool looks_like_setup =
      close != std::u16string_view::npos && ini::NamesEqual(ini::Trim(text.substr(1, close - 1)), settings::SetupSectionName);
  std::string message = Quoted(Printable(text)) + " is not a section header: a header line must end with \"]\"";
  if (close == std::u16string_view::npos) {
    message += ", and this one has no \"]\"";
  } else {
    // Everything after the "]" is trimmed and quoted, so "[Setup] ; main" reports "; main".
    message += ", and this one has " + Quoted(Printable(ini::Trim(text.substr(close + 1)))) +
               " after it (comments go on a line of their own)";
  }
  // section is null only when the call comes from ReportOrphan, which handles lines before any
  // header.
  if (section != nullptr) {
    message += "; the lines after it stay in section " + SectionLabel(c.Decoded(section->Name)) + " of " +
               LineLabel(section->Line);
  } else {
    message += "; the lines after it are ignored, as no section header comes before them";
  }
  c.Add("not-a-header", line, std::move(message), looks_like_setup ? "Setup" : "");
}

// Lines starting with "[" get the not-a-header message with no section. For other lines, the text
// before the first "=" is checked against the known keys, so the message can suggest moving the
// line under [Setup].
void ReportOrphan(const Context& c, const ini::Line& line) {
  const std::u16string text = c.Decoded(line.Whole);
  if (text.front() == u'[') {
    ReportNotAHeader(c, line.Number, text, nullptr);
    return;
  }
  const std::size_t equals = text.find(u'=');
  const SetupKey* key =
      equals == std::u16string::npos ? nullptr : KnownKey(ini::Trim(std::u16string_view(text).substr(0, equals)));
  std::string message = Quoted(Printable(text)) + " comes before the first section header, so the library ignores it";
  if (key != nullptr) message += "; put it under [Setup]";
  c.Add("before-first-header", line.Number, std::move(message), key ? Printable(key->Name) : "");
}

// Called only for a LaterSetup section, which requires c.Report.SetupSection to be set, so the
// message can cite the first Setup header's line.
void ReportLaterSetup(const Context& c, const ini::Line& header) {
  c.Add("second-setup-section", header.Number,
        "a second " + SectionLabel(c.Decoded(header.Name)) + " section: the library reads only the first one, on " +
            LineLabel(c.Report.SetupSection->Line) + ", and ignores this one");
}

void ReportKeyInLaterSetup(const Context& c, const ini::Line& pair, const SetupKey& key) {
  // The same key's outcome in the first Setup section decides the message: either that pair was
  // read, or the key fell back to its default.
  const settings::SetupKeyOutcome& used = c.Report.Keys[KeyIndex(key)];
  std::string message = Printable(c.Decoded(pair.Name)) + " = " + Printable(c.Decoded(pair.Value)) +
                        " is in the second [Setup] section and is ignored; ";
  if (used.Pair != nullptr) {
    message += "the first section's " + Printable(key.Name) + ", on " + LineLabel(used.Pair->Line) + ", is the one read";
  } else {
    message += Printable(key.Name) + " is missing from the first section, so it takes its default, " +
               DefaultText(key, c.Separator);
  }
  c.Add("key-in-second-setup", pair.Number, std::move(message), Printable(key.Name));
}

void ReportRepeatedKey(const Context& c, const ini::Line& pair, const SetupKey& key) {
  // Called only when the read pair of this key is on another line, so used.Pair is set. When that
  // first pair failed to convert, the key takes its default, and this later pair is still not read
  // in its place.
  const settings::SetupKeyOutcome& used = c.Report.Keys[KeyIndex(key)];
  const std::string name = Printable(key.Name);
  std::string message = name + " appears again (" + Printable(c.Decoded(pair.Value)) +
                        "): the library reads only the first " + name + ", on " + LineLabel(used.Pair->Line);
  if (used.Failure == ini::ConvertFailure::None) {
    message += " (" + Printable(c.Decoded(used.Pair->Value)) + "), and ignores this one";
  } else {
    message += ", which does not convert, so " + name + " takes its default, " + DefaultText(key, c.Separator) +
               "; this one is never read";
  }
  c.Add("repeated-key", pair.Number, std::move(message), name);
}

// An empty name means a line such as "= 5". Otherwise the message suggests the nearest key, or
// lists all keys when none is close enough.
void ReportUnknownKey(const Context& c, const ini::Line& pair) {
  if (pair.Name.Empty()) {
    c.Add("unknown-key", pair.Number,
          "a pair without a name (= " + Printable(c.Decoded(pair.Value)) + "): the library ignores it");
    return;
  }
  const std::u16string name = c.Decoded(pair.Name);
  const std::u16string_view closest = ClosestSetupKey(name);
  std::string message = Quoted(Printable(name)) + " is not a key the library reads";
  if (!closest.empty()) {
    message += "; did you mean " + Quoted(Printable(closest)) + "?";
    // When the suggestion is the Twist field's key, a note adds that its spelling is the key's
    // own.
    if (closest == settings::KeyOf(settings::SetupField::Twist).Name) message += " (the key is spelled this way)";
  } else {
    message += " (it reads " + KeyList() + ")";
  }
  c.Add("unknown-key", pair.Number, std::move(message), Printable(name), Printable(closest));
}

// A line without "=" in Setup: perhaps "Count 3" or "Count: 3".
void ReportBareLine(const Context& c, const ini::Line& bare) {
  const std::u16string text = c.Decoded(bare.Whole);
  std::string message = Quoted(Printable(text)) + " has no \"=\", so the library ignores it";
  const std::u16string_view line = text;
  // The first word ends at the first ":", space or tab, or at the line's end. "Count: 3" gives the
  // word "Count" and the rest ": 3", which loses its colon and trims to "3".
  const std::size_t end = std::min(line.find_first_of(u": \t"), line.size());
  const std::u16string_view word = line.substr(0, end);
  std::u16string_view rest = line.substr(end);
  if (rest.starts_with(u':')) rest.remove_prefix(1);
  rest = ini::Trim(rest);
  const SetupKey* known = KnownKey(word);
  // A known word is used as it stands, and otherwise the nearest key is used. A rewrite is
  // suggested only when there is both a key and a rest, giving write "Count = 3"?.
  const std::u16string_view key = known != nullptr ? known->Name : ClosestSetupKey(word);
  if (!key.empty() && !rest.empty()) message += "; write " + Quoted(Printable(key) + " = " + Printable(rest)) + "?";
  c.Add("bare-line", bare.Number, std::move(message), Printable(key));
}

// What the plural of each repeating finding counts, for the line that
// stands in for those left out.
std::string_view OmittedWhat(std::string_view code) {
  // Maps each finding code that can be omitted to the words for its plural. A code that is not
  // listed gets the generic phrase below.
  constexpr std::pair<std::string_view, std::string_view> what[] = {
      {"before-first-header", "lines before the first section header"},
      {"not-a-header", "lines that start with \"[\" and are no section header"},
      {"second-setup-section", "duplicate [Setup] headers"},
      {"key-in-second-setup", "keys in later [Setup] sections"},
      {"repeated-key", "repeated keys"},
      {"unknown-key", "unknown keys"},
      {"bare-line", "lines without \"=\""},
  };
  for (const auto& [kind, plural] : what) {
    if (kind == code) return plural;
  }
  return "findings of this kind";
}

// Visitor that ini::ForEachLine calls with each line in file order, followed by one call to Finish
// at the end. It keeps only the current section, whether any line was seen, and a near-Setup
// header. Which section is the first Setup, and which pair of each key was read, come from
// c.Report, which the pass only reads.
class SectionPass {
 public:
  explicit SectionPass(const Context& c) : c_(c) {}

  // Orphan lines are reported under one of two codes, chosen by a leading "[". A finding that
  // c_.Omitted turns down is not written; Finish later adds one summary line per code with
  // omissions.
  void operator()(const ini::Line& line) {
    any_line_ = true;
    switch (line.Kind) {
      case ini::LineKind::Orphan:
        if (!c_.Omitted(StartsWithBracket(line.Whole) ? "not-a-header" : "before-first-header", line.Number)) {
          ReportOrphan(c_, line);
        }
        return;
      case ini::LineKind::Header: EnterSection(line); return;
      case ini::LineKind::Pair:
      case ini::LineKind::Bare: LineInSection(line); return;
    }
  }

  // Must run after the last line: the missing-Setup check needs any_line_ and closest_ to be
  // final, and each "… and N more" line is placed on that code's first omitted line with its count
  // grouped, as in "… and 1,204 more repeated keys".
  void Finish() {
    ReportMissingSetup();
    for (const auto& [code, count] : c_.Counts) {
      if (count.Omitted == 0) continue;
      c_.Add("more-findings", count.FirstOmittedLine,
             "\u2026 and " + Grouped(count.Omitted) + " more " + std::string(OmittedWhat(code)));
    }
  }

 private:
  bool StartsWithBracket(ini::Span span) const {
    // Tests only the span's first unit in the file text, whatever its encoding. An empty span is
    // never a bracket.
    return !span.Empty() && ini::WithUnits(c_.Text, [&](const auto& units) { return units[span.Begin] == u'['; });
  }

  bool NamedSetup(ini::Span name) const {
    // Upper-cases at most Setup's length of the name through the context's caser and compares the
    // result with the query's section name. A null result counts as no match.
    const std::u16string& setup = settings::SetupQuery().Section;
    const std::u16string* upper = c_.UpperCaser.Upper(c_.Text, name, setup.size());
    return upper != nullptr && *upper == setup;
  }

  void EnterSection(const ini::Line& header) {
    const ini::Section* first = c_.Report.SetupSection;
    // A header is the first Setup section only if its line is the one c.Report recorded, so the
    // reader's own name matching decides it. LaterSetup then marks any other header whose name is
    // Setup.
    current_ = CurrentSection{header.Name, header.Number, first != nullptr && header.Number == first->Line, false};
    current_->LaterSetup = first != nullptr && !current_->FirstSetup && NamedSetup(header.Name);
    if (current_->LaterSetup && !c_.Omitted("second-setup-section", header.Number)) ReportLaterSetup(c_, header);
    // Only while the file has no Setup section, the first header close to Setup is kept for the
    // missing-section message. Later close headers do not replace it.
    if (first == nullptr && !closest_) {
      // Names more than two units longer than "Setup" are more than two edits away.
      constexpr std::size_t Allowed = 2;
      // The length test skips decoding and the distance for long names. "Settings" has 8 units,
      // more than 5 + 2, so it is skipped; "Setpu" is one transposition away and is kept.
      if (ini::Utf16Length(c_.Text, header.Name) <= settings::SetupSectionName.size() + Allowed) {
        std::u16string name = c_.Decoded(header.Name);
        if (NameDistance(name, settings::SetupSectionName) <= Allowed) closest_ = {std::move(name), header.Number};
      }
    }
  }

  // Dereferences current_, so it relies on a header having come first. The checks run in this
  // order: bracket-led lines in any section, then keys in a later Setup section, then the first
  // Setup section's bare lines, unknown keys and repeats. Lines in other sections give nothing.
  void LineInSection(const ini::Line& line) {
    const bool bare = line.Kind == ini::LineKind::Bare;
    if (StartsWithBracket(line.Name)) {
      if (c_.Omitted("not-a-header", line.Number)) return;
      // A pair keeps its name before "=": enough to show the bracket.
      const std::u16string text =
          bare ? c_.Decoded(line.Name) : c_.Decoded(line.Name) + u" = " + c_.Decoded(line.Value);
      ReportNotAHeader(c_, line.Number, text, &*current_);
      return;
    }
    // Bare lines and unknown keys in a later Setup section give no finding.
    if (current_->LaterSetup && !bare) {
      const SetupKey* key = c_.KnownKeyAt(line.Name);
      if (key != nullptr && !c_.Omitted("key-in-second-setup", line.Number)) ReportKeyInLaterSetup(c_, line, *key);
      return;
    }
    if (!current_->FirstSetup) return;
    if (bare) {
      if (!c_.Omitted("bare-line", line.Number)) ReportBareLine(c_, line);
      return;
    }
    const SetupKey* key = c_.KnownKeyAt(line.Name);
    if (key == nullptr) {
      if (!c_.Omitted("unknown-key", line.Number)) ReportUnknownKey(c_, line);
      return;
    }
    const ini::Entry* used = c_.Report.Keys[KeyIndex(*key)].Pair;
    // A known key whose read pair is on another line is a repeat. The line that was read gives
    // nothing, and neither does a key with no read pair.
    if (used != nullptr && used->Line != line.Number && !c_.Omitted("repeated-key", line.Number)) {
      ReportRepeatedKey(c_, line, *key);
    }
  }

  void ReportMissingSetup() {
    // Nothing is reported when a Setup section exists or when TextUnreadable holds for the
    // context.
    if (c_.Report.SetupSection != nullptr || TextUnreadable(c_)) return;
    // A file without any line gets its own message, distinct from a file that has sections but no
    // Setup.
    if (!any_line_) {
      c_.Add("no-setup-section", std::nullopt, "the file holds no settings, so every key takes its default");
      return;
    }
    std::string message = "there is no [Setup] section, so every key takes its default";
    if (closest_) {
      message +=
          "; did you mean [Setup] for " + SectionLabel(closest_->first) + " on " + LineLabel(closest_->second) + "?";
    }
    // "Setup" is passed as the suggestion field only when a close header was found.
    c_.Add("no-setup-section", std::nullopt, std::move(message), {}, closest_ ? "Setup" : "");
  }

  // Borrowed context; it must outlive the pass.
  const Context& c_;
  // Empty until the first header; LineInSection dereferences it.
  std::optional<CurrentSection> current_;
  bool any_line_ = false;  // a header or a line before the first one
  // Without a Setup section: the first section named within two edits of it.
  std::optional<std::pair<std::u16string, std::uint32_t>> closest_;
};

}  // namespace

// One pass over the text, then Finish for the file-level findings and the omission summaries.
void FindSectionProblems(const Context& c) {
  SectionPass pass(c);
  ini::ForEachLine(c.Text, pass);
  pass.Finish();
}

}  // namespace diagnostics
