/*
 * Converts between UTF-8 and UTF-16 with ICU. Each function sizes its output from a worst-case
 * bound and then trims it to the length ICU reports. The strict UTF-8 reader returns nothing, or
 * throws, on ill-formed input. The other direction and WellFormedUtf8 substitute U+FFFD instead.
 */
#include "core/utf_text.h"

#include <unicode/ustring.h>

#include "core/host_error.h"

std::optional<std::u16string> Utf16FromUtf8(std::string_view utf8) {
  // Each UTF-16 unit needs at least one byte, so the byte count bounds the unit count.
  std::u16string units(utf8.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Without a substitution character, ICU reports ill-formed input as a failure, and the result is
  // nothing.
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  units.resize(static_cast<std::size_t>(length));
  return units;
}

std::u16string Utf16FromUtf8(std::string_view utf8, std::string_view what) {
  std::optional<std::u16string> units = Utf16FromUtf8(utf8);
  if (!units) throw HostError(std::string(what) + " is not valid UTF-8");
  return std::move(*units);
}

std::string Utf8FromUtf16(std::u16string_view units) {
  if (units.empty()) return {};
  // A lone unit needs at most 3 bytes, and a surrogate pair needs 4 bytes for 2 units, so 3 per
  // unit is always enough.
  std::string utf8(units.size() * 3, '\0');  // never more than three bytes a unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, units.data(),
                     static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
  // If ICU fails anyway, the result is empty, not half-converted text.
  utf8.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return utf8;
}

std::string Utf8FromUtf16(const std::uint16_t* units) {
  std::u16string copied;
  if (units != nullptr) {
    // The units are copied one by one up to the zero, because uint16_t and char16_t are distinct
    // types.
    for (const std::uint16_t* unit = units; *unit != 0; ++unit) copied += static_cast<char16_t>(*unit);
  }
  return Utf8FromUtf16(copied);
}

std::string WellFormedUtf8(std::string_view bytes) {
  std::u16string units(bytes.size(), u'\0');  // one unit at most for each byte, U+FFFD included
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Each ill-formed part turns into one U+FFFD unit, so the bound of one unit per byte still
  // holds.
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  units.resize(static_cast<std::size_t>(length));
  // Going back to UTF-8 from the cleaned units yields text with no ill-formed bytes left.
  return Utf8FromUtf16(units);
}
