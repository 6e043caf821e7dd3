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
// library does, bit for bit, with the least work: every sine and cosine is
// computed once where it repeats, and all of them repeat across calls (the
// column angles depend on the grid width, the row angles on the settings), so
// what is left per call is the 1,024 points' extended arithmetic, the seam
// column and the closing row. Round tube only (Columns 0); single-threaded.
void FloorCompute(const SetupValues& setup, std::uint8_t* grid);

}  // namespace bench
