// A settings file's text, seen in place in the file's bytes: the byte-order
// mark, a strict UTF-8 check over every byte, the end at the first U+0000,
// and the code units of each encoding. Nothing is copied but the names and
// values a caller decodes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ini_model.h"

namespace ini {

struct Text {
  std::string_view Bytes;  // the code units' bytes (UTF-16: an even count)
  Encoding Enc = Encoding::Utf8;

  bool Wide() const { return Enc == Encoding::Utf16LE || Enc == Encoding::Utf16BE; }
  // Code units: bytes in UTF-8, two-byte units in UTF-16.
  std::size_t Size() const { return Wide() ? Bytes.size() / 2 : Bytes.size(); }
  // The bytes of `span`.
  std::string_view BytesOf(Span span) const {
    return Wide() ? Bytes.substr(2 * span.Begin, 2 * span.Size()) : Bytes.substr(span.Begin, span.Size());
  }
};

// Where the text lies in a file's bytes.
struct TextPlace {
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool EndsAtNul = false;  // a U+0000 ended it before the end of the bytes
};

// Finds the text in `bytes`. The mark picks the encoding (EF BB BF: UTF-8,
// FF FE: UTF-16 LE, FE FF: UTF-16 BE, else UTF-8) and is skipped. UTF-8 must
// be well-formed over every byte of the file, or the text is empty; UTF-16
// passes unpaired surrogates through and ignores an odd final byte. The text
// ends before the first U+0000. Fills Enc, ByteCount and InvalidUtf8Offset of
// `info`.
TextPlace PlaceText(std::string_view bytes, TextInfo& info);

// The text of a loaded model.
Text TextOf(const Model& model);

// The UTF-16 code units of `span`.
std::u16string Decode(const Text& text, Span span);

// How many UTF-16 code units `span` decodes to.
std::size_t Utf16Length(const Text& text, Span span);

// `units` in UTF-8, or nothing when they hold an unpaired surrogate.
std::optional<std::string> ToUtf8(std::u16string_view units);

// Code units of a text for the line parser and the conversions, one reader
// per encoding. UTF-8 is read byte by byte: every character the syntax
// gives a meaning to is ASCII, and no byte of a multi-byte sequence is
// below 0x80, so bytes split and trim the text exactly as its characters do.
struct Utf8Units {
  const unsigned char* Data;
  std::size_t Count;
  std::size_t size() const { return Count; }
  char16_t operator[](std::size_t k) const { return Data[k]; }
  Utf8Units Slice(Span span) const { return Utf8Units{Data + span.Begin, span.Size()}; }
};

template <bool BigEndian>
struct Utf16Units {
  const unsigned char* Data;
  std::size_t Count;  // code units
  std::size_t size() const { return Count; }
  char16_t operator[](std::size_t k) const {
    const unsigned first = Data[2 * k], second = Data[2 * k + 1];
    return static_cast<char16_t>(BigEndian ? (first << 8 | second) : (second << 8 | first));
  }
  Utf16Units Slice(Span span) const { return Utf16Units{Data + 2 * span.Begin, span.Size()}; }
};

// Calls `use` with the code-unit reader of `text`'s encoding.
template <class Use>
decltype(auto) WithUnits(const Text& text, Use&& use) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.Bytes.data());
  switch (text.Enc) {
    case Encoding::Utf16LE: return use(Utf16Units<false>{data, text.Size()});
    case Encoding::Utf16BE: return use(Utf16Units<true>{data, text.Size()});
    case Encoding::Utf8:
    case Encoding::Utf8Bom: break;
  }
  return use(Utf8Units{data, text.Size()});
}

}  // namespace ini
