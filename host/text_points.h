// The grid as exact text: one line per used point, "row col x y z", with 17
// significant digits so that every coordinate reads back to the same double.
#pragma once

#include <ostream>

#include "grid_record.h"

void WritePointsText(const GridRecord& grid, std::ostream& out);
