// What the reader keeps of one loaded INI file: the file's bytes, once, and
// of its lines only what a caller's lookups can reach (the first section of
// the name it asks for, and in it the first pair of each key it asks for).
// Names and values are spans of the text in the file's own encoding, decoded
// only where they are compared, converted or shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ini {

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

// Code units [Begin, End) of a text: bytes in UTF-8, two-byte units in UTF-16.
struct Span {
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::size_t Size() const { return End - Begin; }
  bool Empty() const { return End == Begin; }
};

// A pair "name = value", both trimmed.
struct Entry {
  Span Name;
  Span Value;
  std::uint32_t Line = 0;  // 1-based line of the text
};

// The first section whose name equals the one asked for.
struct Section {
  Span Name;               // trimmed text between the brackets, possibly empty
  std::uint32_t Line = 0;  // line of the header
  // Indexed like the keys asked for: the first pair of that name in this
  // section, or nothing.
  std::vector<std::optional<Entry>> Keys;
};

struct Model {
  std::string Bytes;  // the file as read; the text is a stretch of it
  TextInfo Info;
  std::size_t TextBegin = 0;  // the text's bytes in Bytes: after the mark, before the first U+0000
  std::size_t TextEnd = 0;
  std::optional<Section> Found;
};

}  // namespace ini
