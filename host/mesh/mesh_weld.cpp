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

// A float's bits, with -0 taken as +0 so that the two zeros weld. On the
// bits, without a branch: a zero is a float with no bit set but the sign.
std::uint32_t WeldBits(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x7FFFFFFFu) == 0 ? 0u : bits;
}

// Points as the weld sees them: alike when their welding bits are. The
// table keeps each distinct point as first seen, its zeros' signs and all:
// those are the welded points.
struct WeldLikeness {
  static std::uint64_t Hash(const Float3& p) {
    return (std::uint64_t{WeldBits(p[0])} << 32 | WeldBits(p[1])) ^
           std::uint64_t{WeldBits(p[2])} * 0xC2B2AE3D27D4EB4Full;
  }
  static bool Alike(const Float3& a, const Float3& b) {
    return WeldBits(a[0]) == WeldBits(b[0]) && WeldBits(a[1]) == WeldBits(b[1]) && WeldBits(a[2]) == WeldBits(b[2]);
  }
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
  const std::size_t grid_size = values.size();
  // Built in locals and moved into the record at the end: the compiler keeps
  // a local vector's pointers in registers through the loop, where the
  // returned record's would be read again after every push_back.
  // Filled in grid order into reserved room, without zero-filling first.
  std::vector<std::uint32_t> point_of;
  point_of.reserve(grid_size);
  DistinctKeys<Float3, WeldLikeness> points(grid_size);  // the welded points, by number
  // Each row's keys and their slots first, the slots prefetched, then the
  // row welded: a large grid's table does not fit the cache.
  struct RowKey {
    Float3 Rounded;
    std::size_t Slot;
  };
  std::vector<RowKey> row_keys(static_cast<std::size_t>(cols));
  // The bounds too, from the same reads of the points, in six plain locals:
  // kept in arrays they went through memory on every point, and a pass of
  // their own read a large grid once more.
  double min_x = INFINITY, min_y = INFINITY, min_z = INFINITY;
  double max_x = -INFINITY, max_y = -INFINITY, max_z = -INFINITY;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const Double3& p = values[static_cast<std::size_t>(i) * cols + j];
      min_x = std::min(min_x, p[0]);
      min_y = std::min(min_y, p[1]);
      min_z = std::min(min_z, p[2]);
      max_x = std::max(max_x, p[0]);
      max_y = std::max(max_y, p[1]);
      max_z = std::max(max_z, p[2]);
      RowKey& k = row_keys[static_cast<std::size_t>(j)];
      k.Rounded = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
      k.Slot = points.SlotOf(k.Rounded);
      points.Prefetch(k.Slot);
    }
    for (int j = 0; j < cols; ++j) {
      const std::size_t at = static_cast<std::size_t>(i) * cols + j;
      const RowKey& k = row_keys[static_cast<std::size_t>(j)];
      // Most repeats copy one earlier point: the seam column its row's first
      // point, the closing row the first row, a collapsed side its row
      // neighbour. Comparing with that one spares the table search.
      const std::size_t likely = i + 1 == rows ? static_cast<std::size_t>(j)
                                 : j + 1 == cols ? at - static_cast<std::size_t>(cols - 1)
                                 : j > 0         ? at - 1
                                                 : SIZE_MAX;
      if (likely != SIZE_MAX && WeldLikeness::Alike(points[point_of[likely]], k.Rounded)) {
        point_of.push_back(point_of[likely]);
        continue;
      }
      point_of.push_back(points.InsertAt(k.Rounded, k.Slot).first);
    }
  }
  WeldedGrid grid{rows, cols, std::move(values), std::move(point_of), std::move(points).TakeKeys(),
                  {min_x, min_y, min_z}, {max_x, max_y, max_z}};
  grid.Regular = IsRegular(grid);
  return grid;
}

}  // namespace mesh_passes
