#include "ini_lookup.h"

#include <unicode/ustring.h>

#include <algorithm>

namespace ini {
namespace {

bool IsAscii(std::u16string_view s) {
  for (const char16_t unit : s) {
    if (unit >= 0x80) return false;
  }
  return true;
}

char16_t AsciiUpper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit; }

void UpperCaseInto(std::u16string_view s, std::u16string& upper) {
  // Full case mapping can lengthen a string (ß becomes SS, a ligature its
  // letters); three units per unit is the most it needs.
  upper.assign(s.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), s.data(),
                                      static_cast<int32_t>(s.size()), "en_US", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    upper.assign(static_cast<std::size_t>(length) + 1, u'\0');
    status = U_ZERO_ERROR;
    u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), s.data(), static_cast<int32_t>(s.size()), "en_US",
                 &status);
  }
  if (U_FAILURE(status)) {
    upper.assign(s);
    return;
  }
  upper.resize(static_cast<std::size_t>(length));
}

}  // namespace

std::u16string UpperCase(std::u16string_view name) {
  std::u16string upper;
  UpperCaseInto(name, upper);
  return upper;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  // ASCII strings upper-case to ASCII of the same length, so the full mapping
  // is needed only when a name holds something else.
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
  }
  return UpperCase(a) == UpperCase(b);
}

Query MakeQuery(std::u16string_view section, std::span<const std::u16string_view> keys) {
  Query query;
  query.Section = UpperCase(section);
  query.Longest = query.Section.size();
  for (const std::u16string_view key : keys) {
    query.Keys.push_back(UpperCase(key));
    query.Longest = std::max(query.Longest, query.Keys.back().size());
  }
  return query;
}

const std::u16string* NameUpperCaser::Upper(const Text& text, Span span, std::size_t longest) {
  // Upper-casing maps every code point to one or more code points, so a name
  // of more code points than `longest` has units never equals such a name.
  // No code point takes more than four bytes in either encoding.
  if (text.BytesOf(span).size() > 4 * longest) return nullptr;
  upper_.clear();
  const bool ascii = WithUnits(text, [&](const auto& units) {
    for (std::size_t k = span.Begin; k < span.End; ++k) {
      if (units[k] >= 0x80) return false;
      upper_.push_back(AsciiUpper(units[k]));
    }
    return true;
  });
  if (ascii) return &upper_;  // the full mapping of ASCII is the ASCII one
  decoded_ = Decode(text, span);
  UpperCaseInto(decoded_, upper_);
  return &upper_;
}

}  // namespace ini
