// Reading the plug-in's date stamp: whole days from 30 December 1899 in the
// proleptic Gregorian calendar, the time of day as the fraction (moving away
// from zero before that day).
#pragma once

#include <optional>
#include <string>

struct DecodedStamp {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};

// The date and time, to the millisecond, or nothing outside years 1 to 9999
// or for a value that is not finite.
std::optional<DecodedStamp> DecodeDateStamp(double stamp);

// "2026-12-14T09:30:00.000"
std::string FormatIso8601(const DecodedStamp& stamp);
