// Raw settings-file bytes through the reader: decoding, line splitting and
// parsing into the model, then every lookup the library and the diagnostics
// make, and lookups of arbitrary names. Besides "no crash, no hang, no
// sanitizer report" it checks the model's own promises: names and values
// trimmed, no line break or U+0000 inside them, pairs split at their first
// "=", and every name found again by the first section or pair that has it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "ini_load.h"
#include "ini_lookup.h"
#include "setup.h"

namespace {

bool IsTrimmed(std::u16string_view s) { return s.empty() || (s.front() > u' ' && s.back() > u' '); }

bool HasLineBreakOrNul(std::u16string_view s) { return s.find_first_of(std::u16string_view(u"\r\n\0", 3)) != s.npos; }

// The input's last bytes as UTF-16 code units: a name that the mutator can
// steer towards the names in the file, or away into unpaired surrogates.
std::u16string ProbeName(const std::uint8_t* data, std::size_t size) {
  std::size_t take = size < 24 ? size : 24;
  take &= ~std::size_t{1};
  std::u16string name;
  for (std::size_t k = size - take; k + 1 < size; k += 2) {
    name.push_back(static_cast<char16_t>(data[k] | data[k + 1] << 8));
  }
  return name;
}

void CheckSection(const ini::Model& model, const ini::Section& section) {
  FUZZ_CHECK(IsTrimmed(section.Name));
  FUZZ_CHECK(!HasLineBreakOrNul(section.Name));
  const ini::Section* found = ini::FindSection(model, section.Name);
  FUZZ_CHECK(found != nullptr && found <= &section);  // the first section of that name
  for (const ini::Entry& entry : section.Entries) {
    FUZZ_CHECK(IsTrimmed(entry.Name) && IsTrimmed(entry.Value));
    FUZZ_CHECK(!HasLineBreakOrNul(entry.Name) && !HasLineBreakOrNul(entry.Value));
    FUZZ_CHECK(entry.Line > section.Line);
    if (entry.Kind == ini::EntryKind::Bare) {
      FUZZ_CHECK(!entry.Name.empty() && entry.Value.empty());
      FUZZ_CHECK(entry.Name.find(u'=') == entry.Name.npos && entry.Name.front() != u';');
    } else {
      FUZZ_CHECK(entry.Name.find(u'=') == entry.Name.npos);  // split at the first "="
      const ini::Entry* pair = ini::FindPair(section, entry.Name);
      FUZZ_CHECK(pair != nullptr && pair <= &entry && pair->Kind == ini::EntryKind::Pair);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ini::Model model = ini::ModelFromBytes(bytes);
  FUZZ_CHECK(model.Info.ByteCount == size);
  if (model.Info.InvalidUtf8Offset) {
    FUZZ_CHECK(*model.Info.InvalidUtf8Offset < size);
    FUZZ_CHECK(model.Sections.empty() && model.Orphans.empty());  // bad UTF-8 anywhere: an empty text
  }

  std::uint32_t previous_line = 0;
  for (const ini::Section& section : model.Sections) {
    FUZZ_CHECK(section.Line > previous_line);
    previous_line = section.Line;
    CheckSection(model, section);
  }
  for (const ini::OrphanLine& orphan : model.Orphans) {
    FUZZ_CHECK(!orphan.Text.empty() && IsTrimmed(orphan.Text) && !HasLineBreakOrNul(orphan.Text));
    FUZZ_CHECK(model.Sections.empty() || orphan.Line < model.Sections.front().Line);
  }

  // The library's reads, under the separators of an English, a German and a
  // Persian locale and one of two code units.
  for (const std::u16string_view separator : {u".", u",", u"\u066B", u"\U0001D7CE"}) {
    ini::SetupReport report;
    const ini::SetupValues values = ini::ReadSetup(model, separator, &report);
    FUZZ_CHECK(values.R1 == values.R1 && values.R2 == values.R2);  // never a NaN
    FUZZ_CHECK(report.SetupSection == ini::FindSection(model, ini::SetupSectionName));
  }

  // Arbitrary names, against every section and every section's pairs.
  const std::u16string probe = ProbeName(data, size);
  const ini::Section* section = ini::FindSection(model, probe);
  if (section != nullptr) FUZZ_CHECK(ini::NamesEqual(section->Name, probe));
  for (const ini::Section& each : model.Sections) {
    FUZZ_CHECK(ini::NamesEqual(each.Name, probe) == ini::NamesEqual(probe, each.Name));
    const ini::Entry* pair = ini::FindPair(each, probe);
    if (pair != nullptr) FUZZ_CHECK(ini::NamesEqual(pair->Name, probe));
  }
  return 0;
}
