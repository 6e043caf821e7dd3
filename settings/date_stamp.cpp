/*
 * Converts between calendar fields and a day-count double whose whole part counts days and whose
 * fraction is the time of day. Encoding checks each field and sums the days before the date.
 * Decoding rounds the fraction to milliseconds and peels off 400-year cycles, then years, then
 * months. Both directions share one leap-year and month-length rule.
 */
#include "date_stamp.h"

#include <cmath>

namespace settings {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Lengths[month - 1];
}

}  // namespace

std::optional<double> EncodeDateStamp(const DateTimeFields& f) {
  if (f.Year < 1 || f.Year > 9999 || f.Month < 1 || f.Month > 12) return std::nullopt;
  if (f.Day < 1 || f.Day > DaysInMonth(f.Year, f.Month)) return std::nullopt;
  if (f.Hour < 0 || f.Hour > 23 || f.Minute < 0 || f.Minute > 59 || f.Second < 0 || f.Second > 59 ||
      f.Millisecond < 0 || f.Millisecond > 999) {
    return std::nullopt;
  }
  int day_of_year = f.Day;
  for (int month = 1; month < f.Month; ++month) day_of_year += DaysInMonth(f.Year, month);
  const long y = f.Year - 1;
  // The constant makes 30 December 1899 day 0: y = 1898 gives 692770 + 474 - 18 + 4 = 693230, and
  // day_of_year is 334 + 30 = 364, so the sum is 693594.
  const long day_number = 365 * y + y / 4 - y / 100 + y / 400 + day_of_year - 693594;
  const double fraction =
      static_cast<double>(f.Hour * 3600000L + f.Minute * 60000L + f.Second * 1000L + f.Millisecond) / 86400000.0;
  const double whole = static_cast<double>(day_number);
  // For days before day 0 the fraction moves away from zero, so day -1 at 06:00 gives -1.25.
  return day_number >= 0 ? whole + fraction : whole - fraction;
}

std::optional<DateTimeFields> DecodeDateStamp(double stamp) {
  // 1 January of year 1 is day -693,593; 31 December 9999 is day 2,958,465.
  if (!std::isfinite(stamp) || stamp <= -693594.0 || stamp >= 2958466.0) return std::nullopt;
  const double whole = std::trunc(stamp);
  // fabs undoes that sign rule, so -1.25 yields 21600000 milliseconds of day -1.
  long milliseconds = std::lround(std::fabs(stamp - whole) * 86400000.0);
  long days = static_cast<long>(whole) + 693593;  // 0 on 1 January of year 1
  // Rounding a fraction just under 1 can give a whole day, so it carries one day further from
  // zero.
  if (milliseconds == 86400000) {  // a fraction a hair below one whole day
    milliseconds = 0;
    days += stamp < 0 ? -1 : 1;
  }
  if (days < 0) return std::nullopt;

  // Whole 400-year cycles first, then single years and months.
  int year = 1 + static_cast<int>(days / 146097) * 400;
  // 146097 is the number of days in 400 Gregorian years, and year 1 begins such a cycle.
  days %= 146097;
  while (days >= (IsLeapYear(year) ? 366 : 365)) days -= IsLeapYear(year++) ? 366 : 365;
  int month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  // A carry from the last allowed instant can still reach year 10000.
  if (year > 9999) return std::nullopt;
  return DateTimeFields{year,
                        month,
                        static_cast<int>(days) + 1,
                        static_cast<int>(milliseconds / 3600000),
                        static_cast<int>(milliseconds / 60000 % 60),
                        static_cast<int>(milliseconds / 1000 % 60),
                        static_cast<int>(milliseconds % 1000)};
}

}  // namespace settings
