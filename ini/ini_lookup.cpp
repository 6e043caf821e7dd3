#include "ini_lookup.h"

#include <unicode/ustring.h>

#include <string>

namespace ini {
namespace {

bool IsAscii(std::u16string_view s) {
  for (const char16_t unit : s) {
    if (unit >= 0x80) return false;
  }
  return true;
}

char16_t AsciiUpper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit; }

std::u16string ToUpper(std::u16string_view s) {
  // Full case mapping can lengthen a string (ß becomes SS, a ligature its
  // letters); three units per unit is the most it needs.
  std::u16string upper(s.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), s.data(),
                                      static_cast<int32_t>(s.size()), "en_US", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    upper.assign(static_cast<std::size_t>(length) + 1, u'\0');
    status = U_ZERO_ERROR;
    u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), s.data(), static_cast<int32_t>(s.size()), "en_US",
                 &status);
  }
  if (U_FAILURE(status)) return std::u16string(s);
  upper.resize(static_cast<std::size_t>(length));
  return upper;
}

}  // namespace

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
  return ToUpper(a) == ToUpper(b);
}

const Section* FindSection(const Model& model, std::u16string_view name) {
  for (const Section& section : model.Sections) {
    if (NamesEqual(section.Name, name)) return &section;
  }
  return nullptr;
}

const Entry* FindPair(const Section& section, std::u16string_view key) {
  for (const Entry& entry : section.Entries) {
    if (entry.Kind == EntryKind::Pair && NamesEqual(entry.Name, key)) return &entry;
  }
  return nullptr;
}

}  // namespace ini
