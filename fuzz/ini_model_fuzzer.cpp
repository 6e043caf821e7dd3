// Raw settings-file bytes through the reader: placing the text, splitting
// and parsing its lines, the model of what the lookups reach, every read the
// library and the diagnostics make, and lookups of arbitrary names. Besides
// "no crash, no hang, no sanitizer report" it checks the parser's promises
// (names and values trimmed, no line break or U+0000 inside them, pairs split
// at their first "=") and that the model holds exactly what a plain search of
// every line with NamesEqual finds: the first section of a name and, in it,
// the first pair of each key, for names taken from the file and arbitrary
// ones; values converted in place agree with their decoded text's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "ini_convert.h"
#include "ini_load.h"
#include "ini_lookup.h"
#include "ini_parse.h"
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

struct ListedPair {
  std::u16string Name;
  std::uint32_t Line;
};
struct ListedSection {
  std::u16string Name;
  std::uint32_t Line;
  std::vector<ListedPair> Pairs;
};

// Every line checked against the parser's promises; the sections and pairs
// decoded, for the plain searches.
std::vector<ListedSection> ListAndCheckLines(const ini::Text& text) {
  std::vector<ListedSection> sections;
  std::uint32_t previous_line = 0;
  ini::ForEachLine(text, [&](const ini::Line& line) {
    FUZZ_CHECK(line.Number > previous_line);
    previous_line = line.Number;
    const std::u16string whole = ini::Decode(text, line.Whole);
    const std::u16string name = ini::Decode(text, line.Name);
    const std::u16string value = ini::Decode(text, line.Value);
    FUZZ_CHECK(!whole.empty() && IsTrimmed(whole) && !HasLineBreakOrNul(whole) && whole.front() != u';');
    FUZZ_CHECK(IsTrimmed(name) && IsTrimmed(value));
    switch (line.Kind) {
      case ini::LineKind::Header:
        FUZZ_CHECK(whole.front() == u'[' && whole.back() == u']' && whole.size() >= 2);
        sections.push_back(ListedSection{name, line.Number, {}});
        break;
      case ini::LineKind::Orphan:
        FUZZ_CHECK(sections.empty() && name == whole && value.empty());
        break;
      case ini::LineKind::Bare:
        FUZZ_CHECK(!sections.empty() && name == whole && value.empty() && name.find(u'=') == name.npos);
        break;
      case ini::LineKind::Pair:
        FUZZ_CHECK(!sections.empty() && name.find(u'=') == name.npos);  // split at the first "="
        sections.back().Pairs.push_back(ListedPair{name, line.Number});
        break;
    }
  });
  return sections;
}

// The plain search: the first section named `section`, or null.
const ListedSection* FirstSection(const std::vector<ListedSection>& sections, std::u16string_view section) {
  for (const ListedSection& each : sections) {
    if (ini::NamesEqual(each.Name, section)) return &each;
  }
  return nullptr;
}

// The model for `section` and `keys` holds what the plain search finds.
void CheckQuery(const std::string_view bytes, const std::vector<ListedSection>& sections, std::u16string_view section,
                const std::vector<std::u16string_view>& keys) {
  const ini::Model model = ini::ModelFromBytes(std::string(bytes), ini::MakeQuery(section, keys));
  const ListedSection* expected = FirstSection(sections, section);
  FUZZ_CHECK(model.Found.has_value() == (expected != nullptr));
  if (expected == nullptr) return;
  FUZZ_CHECK(model.Found->Line == expected->Line && model.Found->Keys.size() == keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const ListedPair* first = nullptr;
    for (const ListedPair& pair : expected->Pairs) {
      if (ini::NamesEqual(pair.Name, keys[k])) {
        first = &pair;
        break;
      }
    }
    FUZZ_CHECK(model.Found->Keys[k].has_value() == (first != nullptr));
    if (first != nullptr) FUZZ_CHECK(model.Found->Keys[k]->Line == first->Line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ini::Model model = ini::ModelFromBytes(std::string(bytes), settings::SetupQuery());
  const ini::Text text = ini::TextOf(model);
  FUZZ_CHECK(model.Info.ByteCount == size);
  const std::vector<ListedSection> sections = ListAndCheckLines(text);
  if (model.Info.InvalidUtf8Offset) {
    FUZZ_CHECK(*model.Info.InvalidUtf8Offset < size);
    FUZZ_CHECK(text.Bytes.empty() && sections.empty() && !model.Found);  // bad UTF-8 anywhere: an empty text
  }

  // The library's reads, under the separators of an English, a German and a
  // Persian locale and one of two code units; each value converted in place
  // as its decoded text converts.
  const ListedSection* setup = FirstSection(sections, settings::SetupSectionName);
  for (const std::u16string_view separator : {u".", u",", u"\u066B", u"\U0001D7CE"}) {
    settings::SetupReport report;
    const settings::SetupValues values = settings::ReadSetup(model, separator, &report);
    FUZZ_CHECK(values.R1 == values.R1 && values.R2 == values.R2);  // never a NaN
    FUZZ_CHECK((report.SetupSection != nullptr) == (setup != nullptr));
    if (setup != nullptr) FUZZ_CHECK(report.SetupSection->Line == setup->Line);
    for (std::size_t k = 0; k < settings::SetupKeys.size(); ++k) {
      const settings::SetupKeyOutcome& outcome = report.Keys[k];
      if (outcome.Pair == nullptr) continue;
      const std::u16string value = ini::Decode(text, outcome.Pair->Value);
      const ini::FloatResult as_float = ini::ConvertFloat(value, separator);
      const ini::IntegerResult as_integer = ini::ConvertInteger(value);
      const bool is_float = settings::SetupKeys[k].Kind == settings::SetupKind::Float;
      FUZZ_CHECK(outcome.Failure == (is_float ? as_float.Failure : as_integer.Failure));
      FUZZ_CHECK(outcome.FailurePosition == (is_float ? as_float.Position : as_integer.Position));
    }
  }

  // Names from the file: the first few sections' names, and the first
  // section's pairs' names with the probe among them.
  const std::u16string probe = ProbeName(data, size);
  for (std::size_t s = 0; s < sections.size() && s < 4; ++s) {
    std::vector<std::u16string_view> keys{probe};
    for (std::size_t p = 0; p < sections[s].Pairs.size() && p < 8; ++p) keys.push_back(sections[s].Pairs[p].Name);
    CheckQuery(bytes, sections, sections[s].Name, keys);
  }
  // Arbitrary names, as a section and as a key of Setup.
  CheckQuery(bytes, sections, probe, {});
  CheckQuery(bytes, sections, settings::SetupSectionName, {probe});
  for (const ListedSection& each : sections) {
    FUZZ_CHECK(ini::NamesEqual(each.Name, probe) == ini::NamesEqual(probe, each.Name));
  }
  return 0;
}
