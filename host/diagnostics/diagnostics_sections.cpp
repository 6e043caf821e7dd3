// Findings about the sections and entries of a settings file: what the
// reader skips, and what in Setup it never reads.
#include <algorithm>

#include "diagnostics/diagnostics_context.h"
#include "diagnostics/diagnostics_words.h"
#include "ini_parse.h"

namespace diagnostics {
namespace {

using ini::SetupKey;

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
  c.Add("not-a-header", line, std::move(message), looks_like_setup ? "Setup" : "");
}

void FindOrphanLines(const Context& c) {
  for (const ini::OrphanLine& orphan : c.Model.Orphans) {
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
  if (c.Report.SetupSection != nullptr || TextUnreadable(c)) return;
  if (c.Model.Sections.empty() && c.Model.Orphans.empty()) {
    c.Add("no-setup-section", std::nullopt, "the file holds no settings, so every key takes its default");
    return;
  }
  std::string message = "there is no [Setup] section, so every key takes its default";
  const ini::Section* closest = nullptr;
  for (const ini::Section& section : c.Model.Sections) {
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
    if (&section == first || !ini::NamesEqual(section.Name, ini::SetupSectionName)) continue;
    c.Add("second-setup-section", section.Line,
          "a second " + SectionLabel(section) + " section: the library reads only the first one, on " +
              LineLabel(first->Line) + ", and ignores this one");
    for (const ini::Entry& entry : section.Entries) {
      const SetupKey* key = entry.Kind == ini::EntryKind::Pair ? KnownKey(entry.Name) : nullptr;
      if (key == nullptr) continue;
      const ini::SetupKeyOutcome& used = c.Report.Keys[KeyIndex(*key)];
      std::string message = Printable(entry.Name) + " = " + Printable(entry.Value) + " is in the second [Setup] section and is ignored; ";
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
  const std::size_t end = std::min(line.find_first_of(u": \t"), line.size());
  const std::u16string_view word = line.substr(0, end);
  std::u16string_view rest = line.substr(end);
  if (rest.starts_with(u':')) rest.remove_prefix(1);
  rest = ini::Trim(rest);
  const SetupKey* known = KnownKey(word);
  const std::u16string_view key = known != nullptr ? known->Name : ClosestSetupKey(word);
  if (!key.empty() && !rest.empty()) message += "; write " + Quoted(Printable(key) + " = " + Printable(rest)) + "?";
  c.Add("bare-line", entry.Line, std::move(message), Printable(key));
}

void FindSetupEntries(const Context& c) {
  for (const ini::Section& section : c.Model.Sections) {
    const bool first_setup = &section == c.Report.SetupSection;
    for (const ini::Entry& entry : section.Entries) {
      if (!entry.Name.empty() && entry.Name.front() == u'[') {
        // A pair keeps its name before "=": enough to show the bracket.
        const std::u16string text = entry.Kind == ini::EntryKind::Bare ? entry.Name : entry.Name + u" = " + entry.Value;
        ReportNotAHeader(c, entry.Line, text, &section);
        continue;
      }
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

}  // namespace

void FindSectionProblems(const Context& c) {
  FindOrphanLines(c);
  FindMissingSetup(c);
  FindLaterSetupSections(c);
  FindSetupEntries(c);
}

}  // namespace diagnostics
