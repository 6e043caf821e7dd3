// The physical floor of one generation call, to measure the library against:
// the bare system calls that reading the settings file needs, and the least
// arithmetic that writes the same points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "uSetupValues.h"

namespace bench {

// open, a shared record lock (fcntl F_SETLK), fstat, one read into `buffer`
// (at least the file's size), close. Returns the bytes read, or -1.
long FloorRead(const std::string& path, char* buffer, std::size_t capacity);

// Writes the round tube of `setup` into `grid` (a host record) exactly as the
// library does, bit for bit, with the least work: the column angles' sines
// and cosines once per grid width for the life of the process (they repeat
// across calls), the row angles' once each per call (sincosl gives both, and
// a winding angle equal to the sweep angle reuses it), then the 1,024 points.
// Round tube only (Columns 0).
void FloorCompute(const SetupValues& setup, std::uint8_t* grid);

}  // namespace bench
