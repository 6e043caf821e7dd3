// What a generation draws, in words for the summary and `explain`: the knot
// of its centre line, whether it is flat, and whether the tube runs into
// itself. The settings name the knot (knot_name.h); the grid and its mesh
// settle the rest (generation/shape_check.h fills the record).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/knot_name.h"

struct ShapeFacts {
  KnotName Knot;
  bool Flat = false;  // every grid point lies in the plane x = 0: the tube encloses no volume
  bool NoArea = false;  // every triangle of the grid has zero area: no surface at all (R2 0)
  // Pairs of triangles that cross; none when not counted (a flat shape folds
  // onto itself everywhere, and a mesh that is not one surface has no count).
  std::optional<std::size_t> CrossingTrianglePairs;
  std::size_t CrossingTriangles = 0;  // distinct triangles in those pairs
};

// The shape as `explain` tells it: the facts, or why the library did not
// generate (the file missing or locked, the library not loaded).
struct ShapeReport {
  std::optional<ShapeFacts> Facts;
  std::string Failure;  // the library's or loader's message when there are no facts
};

// One sentence a line: the knot, then flatness or the tube's crossings.
std::vector<std::string> ShapeSentences(const ShapeFacts& shape);
std::vector<std::string> ShapeSentences(const ShapeReport& report);
