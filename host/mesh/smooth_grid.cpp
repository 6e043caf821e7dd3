#include "mesh/smooth_grid.h"

#include <boost/math/interpolators/cubic_hermite.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using boost::math::interpolators::cardinal_cubic_hermite;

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

// A line of points as plain coordinates, x, y, z one point after another:
// filled in as plain arrays, the compiler turns the weighted sums into
// vector arithmetic, each coordinate the same four products summed in the
// same order as one point at a time.
using Coordinates = std::vector<double>;

Double3 PointAt(const Coordinates& line, std::size_t point) {
  return {line[3 * point], line[3 * point + 1], line[3 * point + 2]};
}

// The closed line through `line`'s points (the last repeats the first),
// filled in and appended to `out`: each point, then the new points between
// it and the next. On the uniform Catmull–Rom curve the line wraps round:
// before the first point comes the one before the closing point, after the
// closing point the second. Straight, each new point lies on the segment;
// between two equal points it is that point (std::lerp of equal ends gives
// the end), so collapsed sides stay collapsed. Every new point depends on
// the line's points alone, so two lines with the same points (the seam
// column and column 0, a collapsed side's columns) get the same new points,
// bit for bit.
//
// On the curve each step's new points are worked out for the whole line
// first: `padded` is the line with the point before its first and the two
// after its closing point, `steps` room for smooth - 1 lines of new points;
// both are kept from line to line.
void AppendLine(std::vector<Double3>& out, const Coordinates& line, int smooth, bool straight,
                const CurveWeights& weights, Coordinates& padded, Coordinates& steps) {
  const std::size_t period = line.size() / 3 - 1;
  // The line's room in `out`, written in place: pushed back point by point,
  // each new point went through the stack. Zero-filled first, a line at a
  // time, while it is in the cache.
  const std::size_t start = out.size();
  out.resize(start + period * static_cast<std::size_t>(smooth) + 1);
  Double3* to = out.data() + start;
  if (straight) {
    for (std::size_t p = 0; p < period; ++p) {
      const Double3 b = PointAt(line, p), c = PointAt(line, p + 1);
      *to++ = b;
      for (int step = 1; step < smooth; ++step) {
        const double t = static_cast<double>(step) / smooth;
        *to++ = {std::lerp(b[0], c[0], t), std::lerp(b[1], c[1], t), std::lerp(b[2], c[2], t)};
      }
    }
    *to = PointAt(line, period);
    return;
  }
  const std::size_t count = period * 3;  // coordinates of the line's segments
  padded.resize(count + 9);
  std::copy_n(line.begin() + static_cast<std::ptrdiff_t>(count - 3), 3, padded.begin());
  std::copy(line.begin(), line.end(), padded.begin() + 3);
  std::copy_n(line.begin() + 3, 3, padded.begin() + static_cast<std::ptrdiff_t>(count + 6));
  steps.resize(count * static_cast<std::size_t>(smooth - 1));
  for (int step = 1; step < smooth; ++step) {
    const std::array<double, 4>& w = weights[static_cast<std::size_t>(step)];
    double* const made = steps.data() + count * static_cast<std::size_t>(step - 1);
    const double* const a = padded.data();
    for (std::size_t k = 0; k < count; ++k) {
      made[k] = w[0] * a[k] + w[1] * a[k + 3] + w[2] * a[k + 6] + w[3] * a[k + 9];
    }
  }
  for (std::size_t p = 0; p < period; ++p) {
    *to++ = PointAt(line, p);
    for (int step = 1; step < smooth; ++step) {
      *to++ = PointAt(steps, count / 3 * static_cast<std::size_t>(step - 1) + p);
    }
  }
  *to = PointAt(line, period);
}

}  // namespace

SmoothedGrid SmoothGrid(const GridRecord& record, int smooth, bool flat_sides) {
  const int rows = record.RowCount(), cols = record.ColCount();
  SmoothedGrid grid;
  grid.Rows = (rows - 1) * smooth + 1;
  grid.Cols = (cols - 1) * smooth + 1;
  // Written row by row, in order, into reserved room: a zero-filled grid
  // cost a pass over every point before the first was computed.
  // A local vector, moved into the record at the end: the compiler keeps a
  // local's pointers in registers through the push_backs.
  std::vector<Double3> values;
  values.reserve(static_cast<std::size_t>(grid.Rows) * static_cast<std::size_t>(grid.Cols));
  // The library's points, copied as plain coordinates.
  const auto library_cols = static_cast<std::size_t>(cols);
  const std::size_t row_size = library_cols * 3;
  Coordinates library(static_cast<std::size_t>(rows) * row_size);
  static_assert(MEROVANE_POINT_SIZE == 3 * sizeof(double), "a point is three doubles with no gap");
  for (int i = 0; i < rows; ++i) {
    std::memcpy(library.data() + static_cast<std::size_t>(i) * row_size, record.data() + MEROVANE_POINT_OFFSET(i, 0),
                library_cols * MEROVANE_POINT_SIZE);
  }
  auto library_row = [&](int row) { return library.data() + static_cast<std::size_t>(row) * row_size; };
  // Each row of the smoothed grid: its points on the library's columns
  // (along the ring, each column a closed Catmull–Rom curve through the
  // library's rows), then filled in around the tube.
  const CurveWeights weights = CatmullRomWeights(smooth);
  const int period = rows - 1;
  Coordinates on_columns(row_size), padded, steps;
  for (int i = 0; i < rows; ++i) {
    for (int step = 0; step < (i < period ? smooth : 1); ++step) {
      if (step == 0) {
        std::copy_n(library_row(i), row_size, on_columns.begin());
      } else {
        const int before = i == 0 ? period - 1 : i - 1, beyond = i + 2 > period ? i + 2 - period : i + 2;
        const std::array<double, 4>& w = weights[static_cast<std::size_t>(step)];
        const double *const a = library_row(before), *const b = library_row(i), *const c = library_row(i + 1),
                            *const d = library_row(beyond);
        for (std::size_t k = 0; k < row_size; ++k) {
          on_columns[k] = w[0] * a[k] + w[1] * b[k] + w[2] * c[k] + w[3] * d[k];
        }
      }
      AppendLine(values, on_columns, smooth, flat_sides, weights, padded, steps);
    }
  }
  grid.Values = std::move(values);
  return grid;
}
