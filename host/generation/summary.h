// The one-screen summary of a generation: settings, grid, bounds, mesh, what
// the shape is (its knot, flat, running into itself), and the files written.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "generation/surface.h"

// What smoothing `smooth` times over did to a tube shaded `shading`
// ("x4 along the ring and around the tube"), for the summary and the page.
std::string SmoothingSentence(int smooth, TubeShading shading);

void PrintSummary(std::ostream& out, const Surface& surface, const std::vector<std::string>& files_written);
