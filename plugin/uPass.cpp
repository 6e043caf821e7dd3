/*
 * Encodes calendar fields as a day number plus the time of day as a fraction of a day, or nothing
 * when any field is out of range. MerovDate encodes the build's fixed fields this way.
 */
#include "uPass.h"

namespace {

// Whether `year` of the proleptic Gregorian calendar has a 29 February.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days in `month` (1 .. 12) of `year`.
int DaysInMonth(int year, int month) {
  static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Lengths[month - 1];
}

}  // namespace

std::optional<double> EncodeDateTime(const DateTimeFields& f) {
  // Month is checked here first, so DaysInMonth below never indexes outside Lengths.
  if (f.Year < 1 || f.Year > 9999 || f.Month < 1 || f.Month > 12) return std::nullopt;
  if (f.Day < 1 || f.Day > DaysInMonth(f.Year, f.Month)) return std::nullopt;
  if (f.Hour < 0 || f.Hour > 23 || f.Minute < 0 || f.Minute > 59 || f.Second < 0 || f.Second > 59 ||
      f.Millisecond < 0 || f.Millisecond > 999) {
    return std::nullopt;
  }
  int day_of_year = f.Day;
  // Adds the lengths of earlier months: 5 March of a leap year gives 31 + 29 + 5 = 65.
  for (int month = 1; month < f.Month; ++month) day_of_year += DaysInMonth(f.Year, month);
  const long y = f.Year - 1;
  const long day_number = 365 * y + y / 4 - y / 100 + y / 400 + day_of_year - 693594;
  const double fraction =
      static_cast<double>(f.Hour * 3600000L + f.Minute * 60000L + f.Second * 1000L + f.Millisecond) / 86400000.0;
  const double whole = static_cast<double>(day_number);
  // Below day zero the fraction is subtracted, so the magnitude still grows with the time of day.
  return day_number >= 0 ? whole + fraction : whole - fraction;
}

double MerovDate() { return *EncodeDateTime(MerovDateFields); }
