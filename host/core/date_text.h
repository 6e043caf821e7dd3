// The library's date stamp as people read it (the stamp itself is decoded
// by settings/date_stamp.h, beside the library's encoding of it).
#pragma once

#include <string>

#include "date_stamp.h"

// "2026-12-14T09:30:00.000"
std::string FormatIso8601(const settings::DateTimeFields& stamp);
