// The weld pass: the grid read into doubles and its points welded.
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "mesh/distinct_keys.h"
#include "mesh/mesh_passes.h"

namespace mesh_passes {
namespace {

// A float's bits, with -0 taken as +0 so that the two zeros weld.
std::uint32_t WeldBits(float value) { return std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value); }

struct PointKey {  // a point's welding bits
  std::uint32_t X, Y, Z;
  bool operator==(const PointKey&) const = default;
  std::uint64_t Hash() const { return (std::uint64_t{X} << 32 | Y) ^ std::uint64_t{Z} * 0xC2B2AE3D27D4EB4Full; }
};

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
  // Built in locals and moved into the record at the end: the compiler keeps
  // a local vector's pointers in registers through the loop, where the
  // returned record's would be read again after every push_back.
  std::vector<Double3> values(grid_size);
  std::vector<std::uint32_t> point_of(grid_size);
  std::vector<Float3> points;
  points.reserve(grid_size);
  std::array<double, 3> bounds_min, bounds_max;
  bounds_min.fill(INFINITY);
  bounds_max.fill(-INFINITY);
  DistinctKeys<PointKey> keys(grid_size);  // numbered as points
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const GridPoint p = record.Point(i, j);
      const Double3 value{p.x, p.y, p.z};
      const std::size_t at = static_cast<std::size_t>(i) * cols + j;
      values[at] = value;
      for (int axis = 0; axis < 3; ++axis) {
        bounds_min[axis] = std::min(bounds_min[axis], value[axis]);
        bounds_max[axis] = std::max(bounds_max[axis], value[axis]);
      }
      const Float3 rounded{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
      const PointKey key{WeldBits(rounded[0]), WeldBits(rounded[1]), WeldBits(rounded[2])};
      // Most repeats copy one earlier point: the seam column its row's first
      // point, the closing row the first row, a collapsed side its row
      // neighbour. Comparing with that one spares the table search.
      const std::size_t likely = i + 1 == rows ? static_cast<std::size_t>(j)
                                 : j + 1 == cols ? at - static_cast<std::size_t>(cols - 1)
                                 : j > 0         ? at - 1
                                                 : SIZE_MAX;
      if (likely != SIZE_MAX && keys[point_of[likely]] == key) {
        point_of[at] = point_of[likely];
        continue;
      }
      const auto [point, added] = keys.Insert(key);
      if (added) points.push_back(rounded);
      point_of[at] = point;
    }
  }
  WeldedGrid grid{rows, cols, std::move(values), std::move(point_of), std::move(points), bounds_min, bounds_max};
  grid.Regular = IsRegular(grid);
  return grid;
}

}  // namespace mesh_passes
