// Settings diagnostics: what the library reads from a settings file, where
// each value came from, and why a value fell back to its default. Built on
// the library's own reader (ini/): the same loading, key table, lookup and
// conversions, so what is reported is what the library generates with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini_model.h"
#include "setup.h"

// One thing about the file worth telling its author. Code is a stable name
// for tools ("unknown-key"); Message is plain words, without the file name.
struct SettingsFinding {
  std::string Code;
  std::optional<std::uint32_t> Line;        // 1-based line of the text
  std::optional<std::size_t> ByteOffset;    // for findings about bytes
  std::string Message;
  std::string Key;         // the key concerned, when there is one
  std::string Suggestion;  // "did you mean" key, when there is one
};

// A pair of the first Setup section that the library tried for a key and
// that did not convert.
struct RejectedPair {
  std::uint32_t Line = 0;
  std::string Raw;  // the value as written (trimmed), UTF-8
  ini::ConvertFailure Failure = ini::ConvertFailure::None;
  std::size_t Position = 0;  // code unit of the value at which the failure shows
  std::string Reason;        // plain words
};

enum class ValueSource : std::uint8_t { File, Default };

// How one of the eight keys was settled.
struct KeyExplanation {
  const settings::SetupKey* Key = nullptr;  // the entry of settings::SetupKeys
  std::string Name;                    // the key as written in a file, UTF-8
  std::string Text;  // the value used, spelled so that the reader reads it back to the same bits
  std::int32_t Integer = 0;  // the value used, for integer and boolean keys (boolean: 0 or 1)
  double Real = 0;           // the value used, for float keys
  ValueSource Source = ValueSource::Default;
  std::uint32_t SectionLine = 0;  // header of the Setup section read; 0: none
  std::uint32_t EntryLine = 0;    // the pair used; 0 when the default is used
  std::string DefaultCause;       // why the default is used, when it is
  std::optional<RejectedPair> Rejected;
};

struct SettingsExplanation {
  std::string Path;          // as the user gave it
  std::string AbsolutePath;  // for messages
  bool FileFound = false;    // false: nothing at the path (or a directory): all defaults
  ini::TextInfo Info;        // encoding, size, lines as the reader saw them
  std::string DecimalSeparator;  // the locale's, UTF-8
  std::optional<std::uint32_t> SetupLine;  // header of the first Setup section
  settings::SetupValues Values = settings::SetupDefaults;
  std::array<KeyExplanation, settings::SetupKeys.size()> Keys{};
  // Every finding, a value that did not convert included ("value-not-
  // converted"): file-level findings first, then in line order. Of a kind
  // that repeats line after line, the first ten are listed and one
  // "more-findings", on the line of the first left out, counts the rest.
  std::vector<SettingsFinding> Findings;
};

// Explains the settings file at `utf8_path` as the library reads it with the
// decimal separator `separator` (the locale's: ini::ReadLocaleDecimalSeparator).
// Throws ini::LoadError when an existing file cannot be read, HostError when
// the path is not valid UTF-8.
SettingsExplanation ExplainSettingsFile(const std::string& utf8_path, std::u16string_view separator);

// The same for bytes already in memory, named `display_path` in messages.
SettingsExplanation ExplainSettingsBytes(std::string_view bytes, std::u16string_view separator,
                                         const std::string& display_path);
