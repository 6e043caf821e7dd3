// The plug-in's date stamp: the fixed date and time of this build, encoded
// as the identification record carries it (settings/date_stamp.h).
#pragma once

#include "date_stamp.h"

// The fixed date and time of this build of the plug-in.
inline constexpr settings::DateTimeFields MerovDateFields{2026, 12, 14, 9, 30, 0, 0};

// The stamp of MerovDateFields; the same value on every call.
double MerovDate();
