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

#include <array>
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

// The same a row at a time, for a pass that reads the grid row by row and
// so never needs it whole: the library's rows filled in around the tube
// first, then any row of the smoothed grid, made when asked for.
struct RingRows {
  int Smooth = 1, Cols = 0;   // Cols: the smoothed grid's
  int Period = 0;             // the library's rows - 1
  GridValues Library;         // the library's rows filled in around the tube, Cols points each
  std::vector<std::array<double, 4>> Weights;  // by step 1 to Smooth - 1: of the four rows a new row sums
  int Rows() const { return Period * Smooth + 1; }  // the smoothed grid's
};
RingRows FillAroundTube(const GridRecord& record, int smooth, bool flat_sides);
// Row `row` (0 to Period * Smooth) of the smoothed grid: a library row
// where it is kept, else made in `room` (Cols points).
const Double3* SmoothedRow(const RingRows& ring, int row, Double3* room);
// Every row of the smoothed grid, for a pass that needs it whole: what
// SmoothGrid gives from the record.
SmoothedGrid WholeGrid(const RingRows& ring);
