#include "ini_convert.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace ini {
namespace {

// The conversions read a value through `Units`: anything with size() and
// operator[] giving code units (a std::u16string_view, or a text's value read
// in place). Only ASCII characters and the separator's units have a meaning,
// so a UTF-8 value can be read byte by byte with a UTF-8 separator: its
// positions are then byte offsets, counted back into UTF-16 units by the
// caller.

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

template <typename Result>
Result Fail(ConvertFailure failure, std::size_t position) {
  Result result;
  result.Failure = failure;
  result.Position = position;
  return result;
}

// True when `separator` is non-empty and `s` holds it at `i` (<= s.size()).
template <class Units, class Separator>
bool SeparatorAt(const Units& s, std::size_t i, const Separator& separator) {
  if (separator.size() == 0 || separator.size() > s.size() - i) return false;
  for (std::size_t k = 0; k < separator.size(); ++k) {
    if (s[i + k] != separator[k]) return false;
  }
  return true;
}

template <class Units>
IntegerResult IntegerOf(const Units& s) {
  if (s.size() == 0) return Fail<IntegerResult>(ConvertFailure::Empty, 0);
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == u'+' || s[i] == u'-') negative = s[i++] == u'-';
  if (i == s.size()) return Fail<IntegerResult>(ConvertFailure::LoneSign, i);

  int base = 10;
  if (s[i] == u'$' || s[i] == u'x' || s[i] == u'X') {
    base = 16;
    i += 1;
  } else if (s[i] == u'0' && i + 1 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }

  // Accumulate with a ceiling just above the largest magnitude either base
  // allows, so that any number of digits stays within 64 bits.
  constexpr std::uint64_t Ceiling = 0x100000000;
  std::uint64_t magnitude = 0;
  const std::size_t first_digit = i;
  for (; i < s.size(); ++i) {
    const int digit = base == 16 ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - u'0' : -1);
    if (digit < 0) break;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (magnitude > Ceiling) magnitude = Ceiling;
  }
  if (i == first_digit) {
    return Fail<IntegerResult>(i == s.size() && base == 16 ? ConvertFailure::NoDigits
                                                           : ConvertFailure::UnexpectedCharacter,
                               i);
  }
  if (i != s.size()) return Fail<IntegerResult>(ConvertFailure::UnexpectedCharacter, i);

  IntegerResult result;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFF) return Fail<IntegerResult>(ConvertFailure::OutOfRange, first_digit);
    // The 32 bits are a two's-complement value; "-" negates it with wrap-around.
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    result.Value = static_cast<std::int32_t>(bits);
  } else {
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit) return Fail<IntegerResult>(ConvertFailure::OutOfRange, first_digit);
    result.Value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(magnitude))
                            : static_cast<std::int32_t>(magnitude);
  }
  return result;
}

BooleanResult BooleanOf(const IntegerResult& integer) {
  BooleanResult result;
  result.Failure = integer.Failure;
  result.Position = integer.Position;
  result.Value = integer.Value != 0;
  return result;
}

template <class Units, class Separator>
FloatResult FloatOf(const Units& s, const Separator& separator) {
  if (s.size() == 0) return Fail<FloatResult>(ConvertFailure::Empty, 0);
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == u'+' || s[i] == u'-') negative = s[i++] == u'-';
  if (i == s.size()) return Fail<FloatResult>(ConvertFailure::LoneSign, i);

  // The mantissa's digits, read as one whole number: leading zeros dropped,
  // the digits after the separator counted to scale the exponent.
  std::string digits;
  // Room for every digit and the exponent appended below, so that a value
  // of any length takes no more than its own size once more.
  digits.reserve(s.size() + 24);
  long long fraction_digits = 0;
  bool any_digit = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    any_digit = true;
    if (!digits.empty() || s[i] != u'0') digits.push_back(static_cast<char>(s[i]));
  }
  bool has_separator = false;
  if (SeparatorAt(s, i, separator)) {
    has_separator = true;
    i += separator.size();
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      any_digit = true;
      ++fraction_digits;
      if (!digits.empty() || s[i] != u'0') digits.push_back(static_cast<char>(s[i]));
    }
  }
  if (!any_digit && !has_separator) return Fail<FloatResult>(ConvertFailure::NoDigits, i);

  long long exponent = 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) exponent_negative = s[i++] == u'-';
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      if (exponent >= 500) return Fail<FloatResult>(ConvertFailure::ExponentTooLarge, i);
      exponent = exponent * 10 + (s[i] - u'0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i != s.size()) return Fail<FloatResult>(ConvertFailure::UnexpectedCharacter, i);

  FloatResult result;
  if (digits.empty()) {
    result.Value = negative ? -0.0 : 0.0;
    return result;
  }
  // "<digits>e<exponent>" has one correctly rounded double value.
  std::string normalised = std::move(digits);
  normalised += 'e';
  normalised += std::to_string(exponent - fraction_digits);
  double magnitude = 0;
  const auto [end, error] = std::from_chars(normalised.data(), normalised.data() + normalised.size(), magnitude);
  if (error == std::errc::result_out_of_range) {
    // Out of range either way: beyond the largest double does not convert,
    // below the smallest subnormal is zero.
    const long long decimal_magnitude =
        static_cast<long long>(normalised.find('e')) + exponent - fraction_digits;
    if (decimal_magnitude > 0) return Fail<FloatResult>(ConvertFailure::OutOfRange, 0);
    magnitude = 0;
  } else if (error != std::errc() || end != normalised.data() + normalised.size() || !std::isfinite(magnitude)) {
    return Fail<FloatResult>(ConvertFailure::OutOfRange, 0);
  }
  result.Value = negative ? -magnitude : magnitude;
  return result;
}

template <class Result>
Result InUtf16Units(Result result, const Text& text, Span value) {
  result.Position = Utf16Length(text, Span{value.Begin, value.Begin + result.Position});
  return result;
}

Utf8Units Utf8UnitsOf(std::string_view bytes) {
  return Utf8Units{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

IntegerResult ConvertInteger(std::u16string_view s) { return IntegerOf(s); }

BooleanResult ConvertBoolean(std::u16string_view s) { return BooleanOf(IntegerOf(s)); }

FloatResult ConvertFloat(std::u16string_view s, std::u16string_view separator) { return FloatOf(s, separator); }

IntegerResult ConvertInteger(const Text& text, Span value) {
  const IntegerResult result = WithUnits(text, [&](const auto& units) { return IntegerOf(units.Slice(value)); });
  return InUtf16Units(result, text, value);
}

BooleanResult ConvertBoolean(const Text& text, Span value) { return BooleanOf(ConvertInteger(text, value)); }

FloatResult ConvertFloat(const Text& text, Span value, std::u16string_view separator) {
  if (text.Wide()) {
    // UTF-16 units compare with the separator's own.
    return WithUnits(text, [&](const auto& units) { return FloatOf(units.Slice(value), separator); });
  }
  const std::optional<std::string> utf8_separator = ToUtf8(separator);
  if (!utf8_separator) {
    // Such a separator may match half of a surrogate pair, which only the
    // UTF-16 units show.
    return ConvertFloat(Decode(text, value), separator);
  }
  const FloatResult result = FloatOf(Utf8UnitsOf(text.BytesOf(value)), Utf8UnitsOf(*utf8_separator));
  return InUtf16Units(result, text, value);
}

}  // namespace ini
