// The library's grid filled in between its points, for a smoother surface:
// `smooth` - 1 new points between every two neighbours along the ring and
// around the tube, and every point the library returned kept as it is.
//
// Along the ring each column is a uniform Catmull–Rom curve: Boost.Math's
// cubic Hermite interpolator, its tangents half the difference of the two
// neighbours, wrapping round the closed ring. Around the tube a round tube
// gets the same; a polygon tube (flat sides) gets straight lines between
// its points, so that its sides stay flat, its corners sharp and the
// repeated points of a collapsed side one point.
//
// The library's rows are filled in around the tube first, then every
// column of the result along the ring. Each new point is worked out from
// its own line's points alone, so the smoothed grid closes as the
// library's does: where the library's last column and last row repeat its
// first, bit for bit, so do the smoothed grid's, and the mesh welds them.
#pragma once

#include <vector>

#include "core/grid_record.h"
#include "mesh/unset_vector.h"

struct SmoothedGrid {
  int Rows = 0, Cols = 0;      // (library rows - 1) * smooth + 1, and the same for columns
  GridValues Values;            // row by row; the library's point (i, j) at (i * smooth, j * smooth), bit for bit
};

// Fills in the used block of `record` (counts between 2 and MEROVANE_GRID_MAX,
// already checked) `smooth` times over (1 to MaxSmooth, already checked);
// `flat_sides` for a polygon tube, straight around the tube.
SmoothedGrid SmoothGrid(const GridRecord& record, int smooth, bool flat_sides);
