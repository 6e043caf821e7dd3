// Arbitrary value strings through the three conversions, each checked
// against a reference built from the C library:
// - an integer converts exactly when the value has the integer form and its
//   number fits, to the number strtoull reads, and its decimal text converts
//   back to the same integer;
// - the boolean read agrees with the integer read;
// - a float converts exactly when the value has the float form and its
//   number is within the double range, to the bits strtod gives for the same
//   digits; it is never infinite or NaN. This under the separators ".", ",",
//   U+066B and one of two code units;
// - the value read in place from a file's text, in UTF-8 (where it has a
//   UTF-8 form) and in both UTF-16 byte orders, converts exactly as its
//   code units do: the same failure, position and bits.
#include <unicode/ustring.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "ini_convert.h"

namespace {

// The first byte chooses how the rest becomes code units: most inputs widen
// each byte (digits and signs are easy to reach), the others are read as
// UTF-16 little-endian (any code unit, surrogates included).
std::u16string ValueFromInput(const std::uint8_t* data, std::size_t size) {
  std::u16string value;
  if (size == 0) return value;
  if ((data[0] & 3) != 0) {
    for (std::size_t k = 1; k < size; ++k) value.push_back(data[k]);
  } else {
    for (std::size_t k = 1; k + 1 < size; k += 2) value.push_back(static_cast<char16_t>(data[k] | data[k + 1] << 8));
  }
  return value;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The integer rules, written independently of the reader: the value, or
// nothing when it does not convert.
std::optional<std::int32_t> ReferenceInteger(std::u16string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  const std::u16string_view digits = s.substr(i);
  if (digits.empty()) return std::nullopt;
  std::string ascii;
  for (const char16_t c : digits) {
    if (!(hex ? IsHexDigit(c) : IsDigit(c))) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  errno = 0;
  const unsigned long long number = std::strtoull(ascii.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE) return std::nullopt;
  if (hex) {
    if (number > 0xFFFFFFFFull) return std::nullopt;
    const std::uint32_t bits = static_cast<std::uint32_t>(number);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (number > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number));
}

void CheckInteger(std::u16string_view value) {
  const ini::IntegerResult result = ini::ConvertInteger(value);
  const std::optional<std::int32_t> expected = ReferenceInteger(value);
  FUZZ_CHECK((result.Failure == ini::ConvertFailure::None) == expected.has_value());
  FUZZ_CHECK(result.Failure != ini::ConvertFailure::None || result.Value == *expected);
  FUZZ_CHECK(result.Position <= value.size());
  if (result.Failure == ini::ConvertFailure::None) {
    // An integer that converts round-trips through its decimal text.
    const std::string text = std::to_string(result.Value);
    const ini::IntegerResult again = ini::ConvertInteger(std::u16string(text.begin(), text.end()));
    FUZZ_CHECK(again.Failure == ini::ConvertFailure::None && again.Value == result.Value);
  }
  const ini::BooleanResult boolean = ini::ConvertBoolean(value);
  FUZZ_CHECK(boolean.Failure == result.Failure);
  FUZZ_CHECK(boolean.Failure != ini::ConvertFailure::None || boolean.Value == (result.Value != 0));
}

// The float rules, written independently of the reader: when the value has
// the float form, the same number as plain C text ("-12.5e3"), else nothing.
std::optional<std::string> ReferenceFloatText(std::u16string_view s, std::u16string_view separator) {
  std::size_t i = 0;
  std::string text;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) text.push_back(static_cast<char>(s[i++]));
  std::string whole, fraction;
  while (i < s.size() && IsDigit(s[i])) whole.push_back(static_cast<char>(s[i++]));
  bool separator_seen = false;
  if (s.substr(i, separator.size()) == separator) {
    separator_seen = true;
    i += separator.size();
    while (i < s.size() && IsDigit(s[i])) fraction.push_back(static_cast<char>(s[i++]));
  }
  if (whole.empty() && fraction.empty() && !separator_seen) return std::nullopt;
  std::string exponent = "0";
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    std::string sign;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) sign = static_cast<char>(s[i++]);
    long value = 0;
    std::string digits;
    while (i < s.size() && IsDigit(s[i])) {
      if (value >= 500) return std::nullopt;  // a further digit after the exponent reached 500
      value = value * 10 + (s[i] - u'0');
      digits.push_back(static_cast<char>(s[i++]));
    }
    exponent = sign + (digits.empty() ? "0" : digits);
  }
  if (i != s.size()) return std::nullopt;
  text += (whole.empty() ? "0" : whole) + "." + fraction + "0e" + exponent;
  return text;
}

void CheckFloat(std::u16string_view value, std::u16string_view separator) {
  const ini::FloatResult result = ini::ConvertFloat(value, separator);
  FUZZ_CHECK(result.Position <= value.size());
  if (result.Failure == ini::ConvertFailure::None) FUZZ_CHECK(std::isfinite(result.Value));
  const std::optional<std::string> text = ReferenceFloatText(value, separator);
  if (!text) {
    FUZZ_CHECK(result.Failure != ini::ConvertFailure::None);
    return;
  }
  const double expected = std::strtod(text->c_str(), nullptr);  // correctly rounded, in the "C" locale
  if (std::isinf(expected)) {
    FUZZ_CHECK(result.Failure == ini::ConvertFailure::OutOfRange);  // beyond the double range
    return;
  }
  FUZZ_CHECK(result.Failure == ini::ConvertFailure::None);
  FUZZ_CHECK(std::memcmp(&expected, &result.Value, sizeof expected) == 0);  // bit for bit, sign of zero included
}

// `value` as the bytes of a file's text in each encoding that can hold it.
std::vector<std::pair<ini::Encoding, std::string>> Encoded(std::u16string_view value) {
  std::vector<std::pair<ini::Encoding, std::string>> texts;
  for (const bool big_endian : {false, true}) {
    std::string bytes;
    for (const char16_t unit : value) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    texts.emplace_back(big_endian ? ini::Encoding::Utf16BE : ini::Encoding::Utf16LE, std::move(bytes));
  }
  std::string utf8(value.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length, value.data(), static_cast<int32_t>(value.size()),
              &status);
  if (U_SUCCESS(status)) {
    utf8.resize(static_cast<std::size_t>(length));
    texts.emplace_back(ini::Encoding::Utf8, std::move(utf8));
  }
  return texts;
}

void CheckInPlace(std::u16string_view value, const std::u16string_view* separators, std::size_t separator_count) {
  for (const auto& [encoding, bytes] : Encoded(value)) {
    const ini::Text text{bytes, encoding};
    const ini::Span whole{0, text.Size()};
    const ini::IntegerResult integer = ini::ConvertInteger(text, whole), expected = ini::ConvertInteger(value);
    FUZZ_CHECK(integer.Failure == expected.Failure && integer.Position == expected.Position &&
               integer.Value == expected.Value);
    for (std::size_t k = 0; k < separator_count; ++k) {
      const ini::FloatResult real = ini::ConvertFloat(text, whole, separators[k]);
      const ini::FloatResult expected_real = ini::ConvertFloat(value, separators[k]);
      FUZZ_CHECK(real.Failure == expected_real.Failure && real.Position == expected_real.Position);
      FUZZ_CHECK(std::memcmp(&real.Value, &expected_real.Value, sizeof real.Value) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;  // long values explore nothing new and slow the run
  const std::u16string value = ValueFromInput(data, size);
  CheckInteger(value);
  const std::u16string_view separators[] = {u".", u",", u"\u066B", u"\U0001D7CE"};
  for (const std::u16string_view separator : separators) CheckFloat(value, separator);
  CheckInPlace(value, separators, std::size(separators));
  return 0;
}
