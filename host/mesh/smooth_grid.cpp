#include "mesh/smooth_grid.h"

#include <boost/math/interpolators/cubic_hermite.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using boost::math::interpolators::cardinal_cubic_hermite;

// One closed line of the smoothed grid: `count` library points, the first at
// `first` and each next one `smooth` steps of `stride` further; the last
// point repeats the first.
struct GridLine {
  std::size_t First, Stride;
  int Count;
};

std::size_t At(const GridLine& line, int point, int step, int smooth) {
  return line.First + (static_cast<std::size_t>(point) * smooth + step) * line.Stride;
}

// The uniform Catmull–Rom curve through a line's points is Boost.Math's
// cubic Hermite interpolator with each point's tangent half the difference
// of its two neighbours. Its point at the fraction t of the segment from
// P[i] to P[i + 1] is linear in the four points P[i - 1] to P[i + 2]: the
// weights of each fraction step / smooth are the interpolator's values on
// the four unit impulses (one point 1, the others 0), taken once per
// smoothing, so that each new point is four products per coordinate rather
// than a call per coordinate (which cost twice the rest of the mesh build).
using CurveWeights = std::vector<std::array<double, 4>>;  // by step, 1 to smooth - 1 (0 unused)

CurveWeights CatmullRomWeights(int smooth) {
  CurveWeights weights(static_cast<std::size_t>(smooth));
  for (std::size_t impulse = 0; impulse < 4; ++impulse) {
    std::vector<double> y(4, 0.0), slope(4, 0.0);
    y[impulse] = 1;
    slope[1] = (y[2] - y[0]) / 2;
    slope[2] = (y[3] - y[1]) / 2;
    const cardinal_cubic_hermite curve(std::move(y), std::move(slope), 0.0, 1.0);
    for (int step = 1; step < smooth; ++step) {
      weights[static_cast<std::size_t>(step)][impulse] = curve(1 + static_cast<double>(step) / smooth);
    }
  }
  return weights;
}

// Fills in the line's new points on the uniform Catmull–Rom curve through
// its library points, the line wrapping round: before the first point comes
// the one before the closing point, after the closing point the second.
// Every new point depends on the line's library points alone, so two lines
// with the same points (the seam column and column 0, a collapsed side's
// columns) get the same new points, bit for bit.
void FillCurved(std::vector<Double3>& values, const GridLine& line, int smooth, const CurveWeights& weights) {
  const int period = line.Count - 1;
  for (int p = 0; p < period; ++p) {
    const int before = p == 0 ? period - 1 : p - 1, beyond = p + 2 > period ? p + 2 - period : p + 2;
    const Double3 a = values[At(line, before, 0, smooth)], b = values[At(line, p, 0, smooth)],
                  c = values[At(line, p + 1, 0, smooth)], d = values[At(line, beyond, 0, smooth)];
    for (int step = 1; step < smooth; ++step) {
      const std::array<double, 4>& w = weights[static_cast<std::size_t>(step)];
      Double3& point = values[At(line, p, step, smooth)];
      for (int axis = 0; axis < 3; ++axis) {
        point[axis] = w[0] * a[axis] + w[1] * b[axis] + w[2] * c[axis] + w[3] * d[axis];
      }
    }
  }
}

// Fills in the line's new points on the straight segments between its
// library points. Between two equal points every new point is that point
// (std::lerp of equal ends gives the end), so collapsed sides stay collapsed.
void FillStraight(std::vector<Double3>& values, const GridLine& line, int smooth) {
  for (int p = 0; p + 1 < line.Count; ++p) {
    const Double3 from = values[At(line, p, 0, smooth)], to = values[At(line, p + 1, 0, smooth)];
    for (int step = 1; step < smooth; ++step) {
      const double t = static_cast<double>(step) / smooth;
      Double3& point = values[At(line, p, step, smooth)];
      for (int axis = 0; axis < 3; ++axis) point[axis] = std::lerp(from[axis], to[axis], t);
    }
  }
}

}  // namespace

SmoothedGrid SmoothGrid(const GridRecord& record, int smooth, bool flat_sides) {
  const int rows = record.RowCount(), cols = record.ColCount();
  SmoothedGrid grid;
  grid.Rows = (rows - 1) * smooth + 1;
  grid.Cols = (cols - 1) * smooth + 1;
  const auto dense_cols = static_cast<std::size_t>(grid.Cols);
  grid.Values.resize(static_cast<std::size_t>(grid.Rows) * dense_cols);
  // The library's points, copied.
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      std::memcpy(grid.Values[static_cast<std::size_t>(i) * smooth * dense_cols + static_cast<std::size_t>(j) * smooth]
                      .data(),
                  record.data() + MEROVANE_POINT_OFFSET(i, j), MEROVANE_POINT_SIZE);
    }
  }
  // Along the ring, the library's columns; then around the tube, every row
  // of the smoothed grid, from the points of the library's columns.
  const CurveWeights weights = CatmullRomWeights(smooth);
  for (int j = 0; j < cols; ++j) {
    FillCurved(grid.Values, {static_cast<std::size_t>(j) * smooth, dense_cols, rows}, smooth, weights);
  }
  for (int r = 0; r < grid.Rows; ++r) {
    const GridLine line{static_cast<std::size_t>(r) * dense_cols, 1, cols};
    if (flat_sides) {
      FillStraight(grid.Values, line, smooth);
    } else {
      FillCurved(grid.Values, line, smooth, weights);
    }
  }
  return grid;
}
