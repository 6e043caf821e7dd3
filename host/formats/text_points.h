// The grid as exact text: one line per used point, "row col x y z", with 17
// significant digits so that every coordinate reads back to the same double.
#pragma once

#include <string>

#include "core/grid_record.h"

std::string PointsText(const GridRecord& grid);
