// What the parts of the settings diagnostics share while they look at one
// file: the reader's model and report, the file's bytes and text, and the
// explanation being built. Internal to the diagnostics.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "diagnostics/diagnostics_format.h"
#include "ini_lookup.h"
#include "ini_text.h"

namespace diagnostics {

inline std::string SectionLabel(std::u16string_view name) {
  std::string label = "[";
  label += Printable(name);
  label += ']';
  return label;
}

inline std::string LineLabel(std::uint32_t line) { return "line " + std::to_string(line); }

// The key of the table whose upper-cased name is `upper`; null for any
// other name.
inline const settings::SetupKey* KeyOfUpper(const std::u16string* upper) {
  if (upper == nullptr) return nullptr;
  const std::vector<std::u16string>& keys = settings::SetupQuery().Keys;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (*upper == keys[k]) return &settings::SetupKeys[k];
  }
  return nullptr;
}

// The key of the table that `name` is, letter case disregarded as the
// reader disregards it; null for any other name.
inline const settings::SetupKey* KnownKey(std::u16string_view name) {
  const std::u16string upper = ini::UpperCase(name);
  return KeyOfUpper(&upper);
}

inline std::size_t KeyIndex(const settings::SetupKey& key) {
  return static_cast<std::size_t>(&key - settings::SetupKeys.data());
}

inline std::string DefaultText(const settings::SetupKey& key, std::u16string_view separator) {
  return SetupValueText(settings::SetupDefaults, key.Field, separator);
}

// Findings of one kind past this many are counted, not listed: a file of a
// million repeated headers gets a few lines and one that counts the rest.
inline constexpr std::size_t ListedPerKind = 10;

// The findings of each kind so far, and those left out.
struct KindCount {
  std::size_t Listed = 0;
  std::size_t Omitted = 0;
  std::uint32_t FirstOmittedLine = 0;
};

struct Context {
  const ini::Model& Model;
  ini::Text Text;  // the model's text
  const settings::SetupReport& Report;
  std::u16string_view Separator;
  std::string_view Bytes;  // the file as read; empty when there was none
  SettingsExplanation& Out;
  std::map<std::string, KindCount, std::less<>>& Counts;
  ini::NameUpperCaser& UpperCaser;

  void Add(std::string code, std::optional<std::uint32_t> line, std::string message, std::string key = {},
           std::string suggestion = {}) const {
    Out.Findings.push_back(SettingsFinding{std::move(code), line, std::nullopt, std::move(message), std::move(key),
                                           std::move(suggestion)});
  }

  // For findings that can repeat on every line: true when ListedPerKind of
  // `code` are listed already, so that this one, on `line`, is only counted;
  // otherwise it counts as listed and the caller adds it.
  bool Omitted(std::string_view code, std::uint32_t line) const {
    auto found = Counts.find(code);
    if (found == Counts.end()) found = Counts.emplace(std::string(code), KindCount{}).first;
    KindCount& count = found->second;
    if (count.Listed < ListedPerKind) {
      ++count.Listed;
      return false;
    }
    if (count.Omitted++ == 0) count.FirstOmittedLine = line;
    return true;
  }

  std::u16string Decoded(ini::Span span) const { return ini::Decode(Text, span); }

  // The key of the table that the name at `span` is, as KnownKey tells,
  // upper-casing the name once.
  const settings::SetupKey* KnownKeyAt(ini::Span span) const {
    return KeyOfUpper(UpperCaser.Upper(Text, span, settings::SetupQuery().Longest));
  }
};

// Bytes and text (diagnostics_bytes.cpp): UTF-16 without a mark, bytes that
// are not UTF-8, a U+0000 that ends the text.
void FindEncodingProblems(const Context& c);

// True when the bytes decode to no text, so that the file counts as empty.
bool TextUnreadable(const Context& c);

// Sections and entries (diagnostics_sections.cpp), in one pass over the
// lines: lines before the first header, lines that look like headers and are
// not, a missing or repeated Setup section, repeated, unknown and "="-less
// entries in Setup. Then one finding per kind that left some out, counting
// them.
void FindSectionProblems(const Context& c);

}  // namespace diagnostics
