/*
 * Turns a floating count of days into calendar fields and prints them as ISO 8601 text, shifting
 * days to count from 1 January of year 1, then taking off 400-year cycles, single years and
 * months.
 */
#include "core/date_stamp.h"

#include <cmath>
#include <cstdio>

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::optional<DecodedStamp> DecodeDateStamp(double stamp) {
  // 1 January of year 1 is day -693,593; 31 December 9999 is day 2,958,465.
  if (!std::isfinite(stamp) || stamp <= -693594.0 || stamp >= 2958466.0) return std::nullopt;
  const double whole = std::trunc(stamp);
  // The fraction counts away from zero, so -1.25 gives whole -1 and 0.25 of a day, 21,600,000 ms,
  // 06:00.
  long milliseconds = std::lround(std::fabs(stamp - whole) * 86400000.0);
  long days = static_cast<long>(whole) + 693593;  // 0 on 1 January of year 1
  // Rounding 0.9999999999 of a day gives 86,400,000 ms, which becomes midnight of the next day, or
  // of the previous one for a negative stamp.
  if (milliseconds == 86400000) {  // a fraction a hair below one whole day
    milliseconds = 0;
    days += stamp < 0 ? -1 : 1;
  }
  if (days < 0) return std::nullopt;

  // Whole 400-year cycles first, then single years and months.
  int year = 1 + static_cast<int>(days / 146097) * 400;
  // A 400-year cycle is 146,097 days, so day 146,097 is 1 January of year 401.
  days %= 146097;
  while (days >= (IsLeapYear(year) ? 366 : 365)) days -= IsLeapYear(year++) ? 366 : 365;
  const int lengths[12] = {31, IsLeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 1;
  while (days >= lengths[month - 1]) days -= lengths[month++ - 1];
  // A stamp just below the upper bound can carry into 1 January of year 10000.
  if (year > 9999) return std::nullopt;
  return DecodedStamp{year,
                      month,
                      static_cast<int>(days) + 1,
                      static_cast<int>(milliseconds / 3600000),
                      static_cast<int>(milliseconds / 60000 % 60),
                      static_cast<int>(milliseconds / 1000 % 60),
                      static_cast<int>(milliseconds % 1000)};
}

std::string FormatIso8601(const DecodedStamp& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", s.Year, s.Month, s.Day, s.Hour, s.Minute,
                s.Second, s.Millisecond);
  return text;
}
