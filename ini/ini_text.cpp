#include "ini_text.h"

#include <unicode/utf8.h>

namespace ini {
namespace {

std::u16string DecodeUtf8Strict(std::string_view bytes, TextInfo& info) {
  std::u16string text;
  text.reserve(bytes.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {  // ASCII needs no decoder
      text.push_back(static_cast<char16_t>(s[i++]));
      continue;
    }
    const std::int64_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);  // rejects overlong forms, surrogates and values above U+10FFFF
    if (c < 0) {
      info.InvalidUtf8Offset = static_cast<std::size_t>(start);
      return {};
    }
    if (c <= 0xFFFF) {
      text.push_back(static_cast<char16_t>(c));
    } else {
      text.push_back(static_cast<char16_t>(U16_LEAD(c)));
      text.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return text;
}

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string text;
  text.resize(bytes.size() / 2);  // an odd final byte is ignored
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned first = s[2 * k], second = s[2 * k + 1];
    text[k] = static_cast<char16_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
  }
  return text;
}

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

}  // namespace

std::u16string DecodeText(std::string_view bytes, TextInfo& info) {
  info.ByteCount = bytes.size();
  std::u16string text;
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    info.Enc = Encoding::Utf8Bom;
    text = DecodeUtf8Strict(bytes.substr(3), info);
    if (info.InvalidUtf8Offset) *info.InvalidUtf8Offset += 3;
  } else if (StartsWith(bytes, "\xFF\xFE")) {
    info.Enc = Encoding::Utf16LE;
    text = DecodeUtf16(bytes.substr(2), false);
  } else if (StartsWith(bytes, "\xFE\xFF")) {
    info.Enc = Encoding::Utf16BE;
    text = DecodeUtf16(bytes.substr(2), true);
  } else {
    info.Enc = Encoding::Utf8;
    text = DecodeUtf8Strict(bytes, info);
  }
  return text;
}

}  // namespace ini
