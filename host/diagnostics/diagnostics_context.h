// What the parts of the settings diagnostics share while they look at one
// file: the reader's model and report, the file's bytes and the explanation
// being built. Internal to the diagnostics.
#pragma once

#include <string>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "diagnostics/diagnostics_format.h"
#include "ini_lookup.h"

namespace diagnostics {

struct Context {
  const ini::Model& Model;
  const ini::SetupReport& Report;
  std::u16string_view Separator;
  std::string_view Bytes;  // the file as read; empty when there was none
  SettingsExplanation& Out;

  void Add(std::string code, std::optional<std::uint32_t> line, std::string message, std::string key = {},
           std::string suggestion = {}) const {
    Out.Findings.push_back(SettingsFinding{std::move(code), line, std::nullopt, std::move(message), std::move(key),
                                           std::move(suggestion)});
  }
};

inline std::string SectionLabel(const ini::Section& section) {
  std::string label = "[";
  label += Printable(section.Name);
  label += ']';
  return label;
}

inline std::string LineLabel(std::uint32_t line) { return "line " + std::to_string(line); }

// The key of the table that `name` is, letter case disregarded as the
// reader disregards it; null for any other name.
inline const ini::SetupKey* KnownKey(std::u16string_view name) {
  for (const ini::SetupKey& key : ini::SetupKeys) {
    if (ini::NamesEqual(name, key.Name)) return &key;
  }
  return nullptr;
}

inline std::size_t KeyIndex(const ini::SetupKey& key) {
  return static_cast<std::size_t>(&key - ini::SetupKeys.data());
}

inline std::string DefaultText(const ini::SetupKey& key, std::u16string_view separator) {
  return SetupValueText(ini::SetupDefaults, key.Field, separator);
}

// Bytes and text (diagnostics_bytes.cpp): UTF-16 without a mark, bytes that
// are not UTF-8, a U+0000 that ends the text.
void FindEncodingProblems(const Context& c);

// True when the bytes decode to no text, so that the file counts as empty.
bool TextUnreadable(const Context& c);

// Sections and entries (diagnostics_sections.cpp): lines before the first
// header, lines that look like headers and are not, a missing or repeated
// Setup section, repeated, unknown and "="-less entries in Setup.
void FindSectionProblems(const Context& c);

}  // namespace diagnostics
