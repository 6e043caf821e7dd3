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

// made[k] = w[0] * a[k] + w[1] * b[k] + w[2] * c[k] + w[3] * d[k] for every
// k below `count`: the weighted sum behind every new point on the curve, a
// coordinate at a time. The four inputs may overlap; `made` overlaps none.
// Compiled into both functions below, each with its own instructions.
[[gnu::always_inline]] inline void WeightedSumLoop(double* __restrict made, const double* a, const double* b,
                                                   const double* c, const double* d, const std::array<double, 4>& w,
                                                   std::size_t count) {
  const double w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
  for (std::size_t k = 0; k < count; ++k) made[k] = w0 * a[k] + w1 * b[k] + w2 * c[k] + w3 * d[k];
}

// Where the processor has them, the 256-bit vector instructions do four
// coordinates at a time, against the two of the 128-bit ones every x86-64
// has; the processor is asked once. Each lane multiplies and adds as a lone
// double would, and the build never fuses a multiplication with an
// addition, so the bits are the same either way. (Chosen here rather than by
// the loader, which picks among compiled copies before a sanitizer's
// runtime is ready.)
#if defined(__x86_64__) || defined(__i386__)
#define MEROVANE_WIDE_SUM 1
[[gnu::target("avx2")]] void WeightedSumWide(double* __restrict made, const double* a, const double* b,
                                             const double* c, const double* d, const std::array<double, 4>& w,
                                             std::size_t count) {
  WeightedSumLoop(made, a, b, c, d, w, count);
}
#endif

void WeightedSum(double* __restrict made, const double* a, const double* b, const double* c, const double* d,
                 const std::array<double, 4>& w, std::size_t count) {
#ifdef MEROVANE_WIDE_SUM
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return WeightedSumWide(made, a, b, c, d, w, count);
#endif
  WeightedSumLoop(made, a, b, c, d, w, count);
}

Double3 PointAt(const Coordinates& line, std::size_t point) {
  return {line[3 * point], line[3 * point + 1], line[3 * point + 2]};
}

// The closed line through `line`'s points (the last repeats the first),
// filled in and written from `to` on: each point, then the new points
// between it and the next. On the uniform Catmull–Rom curve the line wraps
// round: before the first point comes the one before the closing point,
// after the closing point the second. Straight, each new point lies on the
// segment; between two equal points it is that point (std::lerp of equal
// ends gives the end), so collapsed sides stay collapsed. Every new point
// depends on the line's points alone, so two lines with the same points get
// the same new points, bit for bit.
//
// On the curve each step's new points are worked out for the whole line
// first: `padded` is the line with the point before its first and the two
// after its closing point, `steps` room for smooth - 1 lines of new points;
// both are kept from line to line.
void FillLine(Double3* to, const Coordinates& line, int smooth, bool straight, const CurveWeights& weights,
              Coordinates& padded, Coordinates& steps) {
  const std::size_t period = line.size() / 3 - 1;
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
    const double* const a = padded.data();  // the point before, then the segment's two ends, then the point after
    WeightedSum(steps.data() + count * static_cast<std::size_t>(step - 1), a, a + 3, a + 6, a + 9,
                weights[static_cast<std::size_t>(step)], count);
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

RingRows FillAroundTube(const GridRecord& record, int smooth, bool flat_sides) {
  const int rows = record.RowCount(), cols = record.ColCount();
  RingRows ring;
  ring.Smooth = smooth;
  ring.Cols = (cols - 1) * smooth + 1;
  ring.Period = rows - 1;
  ring.Weights = CatmullRomWeights(smooth);
  ring.Library.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(ring.Cols));  // left unset
  const std::size_t library_row_size = static_cast<std::size_t>(cols) * 3;
  Coordinates line(library_row_size), padded, steps;
  static_assert(MEROVANE_POINT_SIZE == 3 * sizeof(double) && sizeof(Double3) == 3 * sizeof(double),
                "a point is three doubles with no gap");
  for (int i = 0; i < rows; ++i) {
    std::memcpy(line.data(), record.data() + MEROVANE_POINT_OFFSET(i, 0), library_row_size * sizeof(double));
    FillLine(ring.Library.data() + static_cast<std::size_t>(i) * ring.Cols, line, smooth, flat_sides, ring.Weights,
             padded, steps);
  }
  return ring;
}

const Double3* SmoothedRow(const RingRows& ring, int row, Double3* room) {
  const int smooth = ring.Smooth, i = row / smooth, step = row % smooth, period = ring.Period;
  const auto library_row = [&](int library) {
    return ring.Library.data() + static_cast<std::size_t>(library) * ring.Cols;
  };
  if (step == 0) return library_row(i);
  // Each column a closed Catmull–Rom curve through the library's rows: a
  // new row is four whole rows weighted and summed, the same four products
  // per coordinate as one point at a time, which the compiler turns into
  // vector arithmetic. (Filling in the library's columns first and then
  // every row around the tube wrote its new points one by one, at twice the
  // cost.)
  const int before = i == 0 ? period - 1 : i - 1, beyond = i + 2 > period ? i + 2 - period : i + 2;
  WeightedSum(room->data(), library_row(before)->data(), library_row(i)->data(), library_row(i + 1)->data(),
              library_row(beyond)->data(), ring.Weights[static_cast<std::size_t>(step)],
              static_cast<std::size_t>(ring.Cols) * 3);
  return room;
}

SmoothedGrid SmoothGrid(const GridRecord& record, int smooth, bool flat_sides) {
  return WholeGrid(FillAroundTube(record, smooth, flat_sides));
}

SmoothedGrid WholeGrid(const RingRows& ring) {
  SmoothedGrid grid;
  grid.Rows = ring.Rows();
  grid.Cols = ring.Cols;
  grid.Values.resize(static_cast<std::size_t>(grid.Rows) * static_cast<std::size_t>(grid.Cols));  // left unset
  for (int row = 0; row < grid.Rows; ++row) {
    Double3* const room = grid.Values.data() + static_cast<std::size_t>(row) * grid.Cols;
    const Double3* const made = SmoothedRow(ring, row, room);
    if (made != room) std::copy_n(made, grid.Cols, room);
  }
  return grid;
}
