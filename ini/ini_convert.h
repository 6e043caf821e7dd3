// Value conversions of the settings reader. Each either converts the whole
// value or says why it did not; the caller then uses its fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ini_model.h"
#include "ini_text.h"

namespace ini {

enum class ConvertFailure : std::uint8_t {
  None,
  Empty,              // the value is empty
  LoneSign,           // a sign and nothing after it
  NoDigits,           // a hexadecimal prefix or exponent-less mantissa without digits
  UnexpectedCharacter,  // Position names the first character that does not fit the form
  OutOfRange,         // integer outside 32 bits; float beyond the double range
  ExponentTooLarge,   // a further exponent digit once the exponent reached 500
};

struct IntegerResult {
  ConvertFailure Failure = ConvertFailure::None;
  std::size_t Position = 0;  // code unit at which the failure shows
  std::int32_t Value = 0;
};

struct FloatResult {
  ConvertFailure Failure = ConvertFailure::None;
  std::size_t Position = 0;
  double Value = 0;
};

// Integer: at most one sign, then decimal digits whose signed value fits 32
// bits, or one of the prefixes "$", "x", "X", "0x", "0X" and hexadecimal
// digits up to FFFFFFFF, taken as a two's-complement 32-bit value that a "-"
// negates with wrap-around. Nothing else, not even blanks.
IntegerResult ConvertInteger(std::u16string_view value);

// Float: at most one sign; digits, optionally the decimal separator and more
// digits (at least a digit or the separator); optionally "E"/"e", at most one
// sign and digits (none means 0; once the exponent reaches 500 a further
// digit is refused). `separator` is the locale's decimal separator; no other
// character stands in for it. The result is correctly rounded to double; a
// value beyond the double range does not convert, one below it gives zero.
FloatResult ConvertFloat(std::u16string_view value, std::u16string_view separator);

// Boolean: the integer conversion; nonzero is true. Words do not convert.
struct BooleanResult {
  ConvertFailure Failure = ConvertFailure::None;
  std::size_t Position = 0;
  bool Value = false;
};
BooleanResult ConvertBoolean(std::u16string_view value);

// The same three for the value at `span` of a file's text, read in place:
// the same results, Position included (in UTF-16 code units of the value).
IntegerResult ConvertInteger(const Text& text, Span value);
BooleanResult ConvertBoolean(const Text& text, Span value);
FloatResult ConvertFloat(const Text& text, Span value, std::u16string_view separator);

}  // namespace ini
