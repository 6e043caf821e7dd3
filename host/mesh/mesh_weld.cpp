// The weld pass: the grid read into doubles and its points welded.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "mesh/distinct_keys.h"
#include "mesh/mesh_passes.h"

namespace mesh_passes {
namespace {

bool IsRegular(const WeldedGrid& grid) {
  const int rows = grid.Rows, cols = grid.Cols;
  if (rows < 4 || cols < 4 || grid.Points.size() != static_cast<std::size_t>(rows - 1) * (cols - 1)) return false;
  for (int i = 0; i < rows; ++i) {
    const auto row = grid.PointOf.begin() + static_cast<std::ptrdiff_t>(grid.Index(i, 0));
    if (row[cols - 1] != row[0]) return false;
    if (i + 1 == rows && !std::equal(grid.PointOf.begin(), grid.PointOf.begin() + cols, row)) return false;
  }
  return true;
}

}  // namespace

WeldedGrid WeldPoints(const GridRecord& record) {
  const int rows = record.RowCount(), cols = record.ColCount();
  const std::size_t grid_size = static_cast<std::size_t>(rows) * cols;
  // Each row of the record is one run of points: copied whole, into a grid
  // without the record's gaps between rows.
  GridValues values(grid_size);
  static_assert(sizeof(Double3) == MEROVANE_POINT_SIZE, "a point is three doubles with no gap");
  for (int i = 0; i < rows; ++i) {
    std::memcpy(values[static_cast<std::size_t>(i) * cols].data(), record.data() + MEROVANE_POINT_OFFSET(i, 0),
                static_cast<std::size_t>(cols) * MEROVANE_POINT_SIZE);
  }
  return WeldValues(rows, cols, std::move(values));
}

WeldedGrid WeldValues(int rows, int cols, GridValues values) {
  RowWelder welder(rows, cols);
  for (int i = 0; i < rows; ++i) welder.Add(values.data() + static_cast<std::size_t>(i) * cols);
  return std::move(welder).Finish(std::move(values));
}

RowWelder::RowWelder(int rows, int cols)
    : rows_(rows), cols_(cols), point_of_(static_cast<std::size_t>(rows) * cols),
      points_(static_cast<std::size_t>(rows) * cols), row_keys_(static_cast<std::size_t>(cols)) {}

void RowWelder::Add(const Double3* row) {
  const int i = row_++, cols = cols_;
  // The row's keys and their slots first, the slots prefetched, then the
  // row welded: a large grid's table does not fit the cache. The bounds
  // too, from the same reads of the points, in six plain locals: kept in
  // arrays they went through memory on every point, and a pass of their
  // own read a large grid once more.
  double min_x = min_[0], min_y = min_[1], min_z = min_[2];
  double max_x = max_[0], max_y = max_[1], max_z = max_[2];
  for (int j = 0; j < cols; ++j) {
    const Double3& p = row[j];
    min_x = std::min(min_x, p[0]);
    min_y = std::min(min_y, p[1]);
    min_z = std::min(min_z, p[2]);
    max_x = std::max(max_x, p[0]);
    max_y = std::max(max_y, p[1]);
    max_z = std::max(max_z, p[2]);
    RowKey& k = row_keys_[static_cast<std::size_t>(j)];
    k.Rounded = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    k.Slot = points_.SlotOf(k.Rounded);
    points_.Prefetch(k.Slot);
  }
  min_ = {min_x, min_y, min_z};
  max_ = {max_x, max_y, max_z};
  std::uint32_t* const point_of = point_of_.data();
  for (int j = 0; j < cols; ++j) {
    const std::size_t at = static_cast<std::size_t>(i) * cols + j;
    const RowKey& k = row_keys_[static_cast<std::size_t>(j)];
    // Most repeats copy one earlier point: the seam column its row's first
    // point, the closing row the first row, a collapsed side its row
    // neighbour. Comparing with that one spares the table search.
    const std::size_t likely = i + 1 == rows_ ? static_cast<std::size_t>(j)
                               : j + 1 == cols ? at - static_cast<std::size_t>(cols - 1)
                               : j > 0         ? at - 1
                                               : SIZE_MAX;
    if (likely != SIZE_MAX && WeldLikeness::Alike(points_[point_of[likely]], k.Rounded)) {
      point_of[at] = point_of[likely];
      continue;
    }
    point_of[at] = points_.InsertAt(k.Rounded, k.Slot).first;
  }
}

WeldedGrid RowWelder::Finish(GridValues values) && {
  WeldedGrid grid{rows_, cols_, std::move(values), std::move(point_of_), std::move(points_).TakeKeys(), min_, max_};
  grid.Regular = IsRegular(grid);
  return grid;
}

}  // namespace mesh_passes
