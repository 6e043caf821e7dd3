// The one-screen summary of a generation: settings, grid, bounds, mesh, what
// the shape is (its knot, flat, running into itself), and the files written.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "generation/surface.h"

void PrintSummary(std::ostream& out, const Surface& surface, const std::vector<std::string>& files_written);
