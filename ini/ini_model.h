// The in-memory model of one loaded INI file: sections of entries in file
// order, nothing merged or sorted, each with the line it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ini {

enum class EntryKind : std::uint8_t {
  Pair,  // "name = value"
  Bare,  // a line without "=": Name holds the trimmed line, Value is empty
};

struct Entry {
  EntryKind Kind;
  std::u16string Name;
  std::u16string Value;
  std::uint32_t Line;  // 1-based line of the text
};

struct Section {
  std::u16string Name;  // trimmed text between the brackets, possibly empty
  std::uint32_t Line;   // line of the header
  std::vector<Entry> Entries;
};

// A line that carries text but was skipped because no header came before it.
struct OrphanLine {
  std::uint32_t Line;
  std::u16string Text;
};

enum class Encoding : std::uint8_t { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// What the decoder saw; the reader itself ignores all of it, the diagnostics
// report it.
struct TextInfo {
  bool FileRead = false;  // false: no file at the path, the model is empty
  Encoding Enc = Encoding::Utf8;
  std::size_t ByteCount = 0;                      // bytes read from the file
  std::optional<std::size_t> InvalidUtf8Offset;   // first ill-formed byte: the text is then empty
  std::optional<std::uint32_t> NulLine;           // line on which a U+0000 ended the text
  std::uint32_t LineCount = 0;
};

struct Model {
  std::vector<Section> Sections;
  std::vector<OrphanLine> Orphans;
  TextInfo Info;
};

}  // namespace ini
