// The identification record's date stamp, which the library writes and a
// host reads: a double counting days from 30 December 1899 (day 0, proleptic
// Gregorian calendar), the time of day as the fraction. Days before that one
// are negative and their time fraction moves away from zero: 29 December
// 1899 at 06:00 is -1.25.
#pragma once

#include <optional>

namespace settings {

struct DateTimeFields {
  int Year;         // 1 .. 9999
  int Month;        // 1 .. 12
  int Day;          // 1 .. length of the month
  int Hour;         // 0 .. 23
  int Minute;       // 0 .. 59
  int Second;       // 0 .. 59
  int Millisecond;  // 0 .. 999
};

// Encodes the seven fields, or nothing when one is out of its range.
std::optional<double> EncodeDateStamp(const DateTimeFields& fields);

// The date and time of a stamp, to the millisecond, or nothing outside years
// 1 to 9999 or for a value that is not finite.
std::optional<DateTimeFields> DecodeDateStamp(double stamp);

}  // namespace settings
