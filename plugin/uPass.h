// The plug-in's date stamp: a date-time double counting days from
// 30 December 1899 (day 0, proleptic Gregorian), the time of day as the
// fraction.
#pragma once

#include <optional>

struct DateTimeFields {
  int Year;         // 1 .. 9999
  int Month;        // 1 .. 12
  int Day;          // 1 .. length of the month
  int Hour;         // 0 .. 23
  int Minute;       // 0 .. 59
  int Second;       // 0 .. 59
  int Millisecond;  // 0 .. 999
};

// Encodes the seven fields, or nothing when one is out of its range. Days
// before 30 December 1899 are negative, and their time fraction moves away
// from zero: 29 December 1899 at 06:00 is -1.25.
std::optional<double> EncodeDateTime(const DateTimeFields& fields);

// The fixed date and time of this build of the plug-in.
inline constexpr DateTimeFields MerovDateFields{2026, 12, 14, 9, 30, 0, 0};

// The stamp of MerovDateFields; the same value on every call.
double MerovDate();
