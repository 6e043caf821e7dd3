#include "ini_convert.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ini {
namespace {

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

}  // namespace

IntegerResult ConvertInteger(std::u16string_view s) {
  if (s.empty()) return Fail<IntegerResult>(ConvertFailure::Empty, 0);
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

BooleanResult ConvertBoolean(std::u16string_view s) {
  const IntegerResult integer = ConvertInteger(s);
  BooleanResult result;
  result.Failure = integer.Failure;
  result.Position = integer.Position;
  result.Value = integer.Value != 0;
  return result;
}

FloatResult ConvertFloat(std::u16string_view s, std::u16string_view separator) {
  if (s.empty()) return Fail<FloatResult>(ConvertFailure::Empty, 0);
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == u'+' || s[i] == u'-') negative = s[i++] == u'-';
  if (i == s.size()) return Fail<FloatResult>(ConvertFailure::LoneSign, i);

  // The mantissa's digits, read as one whole number: leading zeros dropped,
  // the digits after the separator counted to scale the exponent.
  std::string digits;
  long long fraction_digits = 0;
  bool any_digit = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    any_digit = true;
    if (!digits.empty() || s[i] != u'0') digits.push_back(static_cast<char>(s[i]));
  }
  bool has_separator = false;
  if (!separator.empty() && s.substr(i, separator.size()) == separator) {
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

}  // namespace ini
