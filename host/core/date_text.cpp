/*
 * Prints date fields as fixed-width, zero-padded ISO 8601 text to the millisecond.
 */
#include "core/date_text.h"

#include <cstdio>

std::string FormatIso8601(const settings::DateTimeFields& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", s.Year, s.Month, s.Day, s.Hour, s.Minute,
                s.Second, s.Millisecond);
  return text;
}
