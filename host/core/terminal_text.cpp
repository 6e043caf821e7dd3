/*
 * Escapes text for a terminal by walking it one code point at a time with ICU's U8_NEXT.
 * Well-formed printable sequences are copied byte for byte. C0, DEL and C1 controls and ill-formed
 * bytes become \xNN. CompleteUtf8Length finds where a streamed text can be cut so that no sequence
 * is split.
 */
#include "core/terminal_text.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "core/utf_text.h"

namespace {

void AppendEscape(std::string& out, unsigned char byte) {
  constexpr char Digits[] = "0123456789ABCDEF";
  out += "\\x";
  // The high nibble, then the low one, so the ESC byte 0x1B becomes \x1B.
  out += Digits[byte >> 4];
  out += Digits[byte & 0xF];
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text, bool keep_line_ends) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // U8_NEXT moves `at` past one code point and sets c below zero when the bytes there are
    // ill-formed.
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
      // Ill-formed: each byte of the maximal ill-formed part on its own.
      for (std::int32_t k = start; k < at; ++k) AppendEscape(out, bytes[k]);
    } else if ((c < 0x20 && !(c == '\n' && keep_line_ends)) || (c >= 0x7F && c <= 0x9F)) {
      AppendEscape(out, static_cast<unsigned char>(c));
    } else {
      // The original bytes are copied, not the decoded value re-encoded.
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
  }
  return out;
}

std::string PrintableText(std::string_view text) { return EscapeControlCharacters(text, false); }

std::string Printable(std::u16string_view units) {
  return EscapeControlCharacters(Utf8FromUtf16(units), false);
}

std::size_t CompleteUtf8Length(std::string_view text) {
  // A sequence is at most four bytes: its lead is among the last three.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<std::uint8_t>(text[text.size() - back]);
    // A trail byte cannot start a sequence, so the search moves one byte further back to find the
    // lead.
    if (U8_IS_TRAIL(byte)) continue;
    // For text ending E2 82: back 2 finds lead E2 announcing 2 trail bytes, 2 >= 2, so the result
    // is size-2. For E2 82 AC: back 3, 2 < 3, so it is complete.
    const bool unfinished = U8_IS_LEAD(byte) && static_cast<std::size_t>(U8_COUNT_TRAIL_BYTES(byte)) >= back;
    return unfinished ? text.size() - back : text.size();
  }
  // If the last three bytes are all trail bytes, no lead is near the end, so the whole text is
  // passed on and escaping handles what is ill-formed.
  return text.size();
}
