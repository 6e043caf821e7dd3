#include "ini_text.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>

namespace ini {
namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// Offset of the first byte of `bytes` that is not well-formed UTF-8, or the
// size when there is none. Runs of ASCII are passed over eight bytes at a time.
std::size_t FirstInvalidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = 0;
  while (i < length) {
    if (i + 8 <= length) {
      std::uint64_t eight;
      std::memcpy(&eight, s + i, 8);
      if ((eight & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::int64_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);  // rejects overlong forms, surrogates and values above U+10FFFF
    if (c < 0) return static_cast<std::size_t>(start);
  }
  return bytes.size();
}

// Byte offset (from the text's start) of the first zero code unit, or the size.
std::size_t FirstZeroUnit(std::string_view bytes, bool wide) {
  if (!wide) {
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    return zero == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data());
  }
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    if (bytes[at] == 0 && bytes[at + 1] == 0) return at;
  }
  return bytes.size();
}

}  // namespace

TextPlace PlaceText(std::string_view bytes, TextInfo& info) {
  info.ByteCount = bytes.size();
  std::size_t mark = 0;
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    info.Enc = Encoding::Utf8Bom;
    mark = 3;
  } else if (StartsWith(bytes, "\xFF\xFE")) {
    info.Enc = Encoding::Utf16LE;
    mark = 2;
  } else if (StartsWith(bytes, "\xFE\xFF")) {
    info.Enc = Encoding::Utf16BE;
    mark = 2;
  } else {
    info.Enc = Encoding::Utf8;
  }
  std::string_view text = bytes.substr(mark);
  const bool wide = info.Enc == Encoding::Utf16LE || info.Enc == Encoding::Utf16BE;
  if (wide) {
    text.remove_suffix(text.size() % 2);  // an odd final byte is ignored
  } else if (const std::size_t bad = FirstInvalidUtf8(text); bad < text.size()) {
    info.InvalidUtf8Offset = mark + bad;
    return TextPlace{mark, mark, false};
  }
  const std::size_t end = FirstZeroUnit(text, wide);
  return TextPlace{mark, mark + end, end < text.size()};
}

Text TextOf(const Model& model) {
  const std::string_view bytes(model.Bytes);
  return Text{bytes.substr(model.TextBegin, model.TextEnd - model.TextBegin), model.Info.Enc};
}

std::u16string Decode(const Text& text, Span span) {
  std::u16string units;
  if (text.Wide()) {
    units.resize(span.Size());
    WithUnits(text, [&](const auto& all) {
      for (std::size_t k = 0; k < units.size(); ++k) units[k] = all[span.Begin + k];
      return 0;
    });
    return units;
  }
  const std::string_view bytes = text.BytesOf(span);
  units.reserve(Utf16Length(text, span));
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_UNSAFE(s, i, c);  // the whole text was checked when it was placed
    if (c <= 0xFFFF) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      units.push_back(static_cast<char16_t>(U16_LEAD(c)));
      units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return units;
}

std::size_t Utf16Length(const Text& text, Span span) {
  if (text.Wide()) return span.Size();
  std::size_t units = 0;
  for (const char byte : text.BytesOf(span)) {
    const auto b = static_cast<unsigned char>(byte);
    units += (b & 0xC0) != 0x80;  // one unit per lead byte or ASCII byte …
    units += b >= 0xF0;           // … and a second for a four-byte sequence's surrogate pair
  }
  return units;
}

std::optional<std::string> ToUtf8(std::u16string_view units) {
  std::string utf8(units.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length, units.data(),
              static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;  // U_INVALID_CHAR_FOUND: an unpaired surrogate
  utf8.resize(static_cast<std::size_t>(length));
  return utf8;
}

}  // namespace ini
