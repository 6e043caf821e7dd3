// SweepRegularGrid: the weld, the orientation and the normals of a grid
// shaded Smooth in one pass down its rows.
//
// Each row is made (read from the record, or filled in on a smoothed grid)
// just before the weld reads it, and each quad row's normals and share of
// the volume are taken while its two rows are still in the cache. Only two
// rows are kept: a smoothed grid's points never go through memory whole,
// where writing them and reading them three times over (weld, orientation,
// normals) cost about as much as filling them in.
//
// The normals are ComputeNormals', bit for bit: each point's
// four quad normals (quad rows i - 1 and i, quad columns j - 1 and j, row
// and column 0 reaching round to the last) added in quad order, the order
// ComputeNormals adds them in. They are summed as the grid's own order
// turns them and negated at the end when the grid turns inward: negating a
// sum, its length and its quotients is exact, so that is the same as
// summing the turned-round quads' normals.
//
// The volume is OrientOutward's sum over the same quads, each quad's two
// triangles a-b-c and a-c-d as one term: from an origin o, (a - o) . ((b - o)
// x (c - o)) + (a - o) . ((c - o) x (d - o)) is (a - o) . N, N the quad's
// normal (c - a) x (d - b) that the normals take anyway. The origin is the
// grid's first point rather than the middle of the bounds, which are known
// only at the end; on a closed surface, as a regular grid is, the volume
// does not depend on the origin, so the two sums differ by rounding alone
// and agree in sign wherever the volume is not within rounding of zero.
#include <utility>

#include "mesh/mesh_passes.h"

namespace mesh_passes {
namespace {

Float3 UnitFloat(const Double3& v, double length) {
  const double scale = length > 0 ? 1 / length : 0;
  return Float3{static_cast<float>(v[0] * scale), static_cast<float>(v[1] * scale), static_cast<float>(v[2] * scale)};
}

// The normals (c - a) x (d - b) of the quads between two rows, as the grid
// turns them.
void QuadRow(const Double3* top, const Double3* bottom, int quads, Double3* normals) {
  for (int j = 0; j < quads; ++j) {
    normals[j] = Cross(Minus(bottom[j + 1], top[j]), Minus(top[j + 1], bottom[j]));
  }
}

}  // namespace

std::optional<SweptGrid> SweepRegularGrid(int rows, int cols, const RowMaker& make_row) {
  if (rows < 4 || cols < 4) return std::nullopt;  // never Regular
  const int quad_rows = rows - 1, quads = cols - 1;
  const auto width = static_cast<std::size_t>(quads);
  std::vector<Double3> room_a(static_cast<std::size_t>(cols)), room_b(static_cast<std::size_t>(cols));
  std::vector<Double3> last(width), above(width), below(width);
  // The last quad row first: the first row of points takes its normals.
  {
    const Double3* const second_last = make_row(rows - 2, room_a.data());
    QuadRow(second_last, make_row(rows - 1, room_b.data()), quads, last.data());
  }
  RowWelder welder(rows, cols);
  std::vector<Float3> normals;
  normals.reserve(static_cast<std::size_t>(quad_rows) * width);
  bool every_sum_nonzero = true;  // no early return: the points' square roots and divisions overlap
  double volume = 0;
  Double3 origin{};
  const Double3* previous = nullptr;
  for (int i = 0; i < rows; ++i) {
    const Double3* const row = make_row(i, (i % 2 == 0 ? room_a : room_b).data());
    welder.Add(row);
    if (i == 0) {
      origin = row[0];
      previous = row;
      continue;
    }
    // Quad row i - 1, and with it the points of row i - 1: quad rows 0 and
    // the last for the first, else i - 2 and i - 1.
    QuadRow(previous, row, quads, below.data());
    for (std::size_t j = 0; j < width; ++j) volume += Dot(Minus(previous[j], origin), below[j]);
    const std::vector<Double3>& first = i == 1 ? below : above;
    const std::vector<Double3>& second = i == 1 ? last : below;
    for (std::size_t j = 0; j < width; ++j) {
      // Quad order: round the seam, quad column 0 comes before the last.
      const std::size_t left = j == 0 ? 0 : j - 1, right = j == 0 ? width - 1 : j;
      Double3 sum{0, 0, 0};
      for (const Double3* n : {&first[left], &first[right], &second[left], &second[right]}) {
        for (int axis = 0; axis < 3; ++axis) sum[axis] += (*n)[axis];
      }
      const double length = Length(sum);
      every_sum_nonzero = every_sum_nonzero && length > 0;
      normals.push_back(UnitFloat(sum, length));
    }
    std::swap(above, below);
    previous = row;
  }
  WeldedGrid grid = std::move(welder).Finish({});
  if (!grid.Regular || !every_sum_nonzero) return std::nullopt;
  const bool flipped = volume < 0;
  if (flipped) {
    for (Float3& n : normals) {
      // A coordinate that came to zero may be one the turned-round terms
      // sum to +0 (x + -x is +0 either way round), not the -0 negating
      // gives: rare, and left to the usual passes.
      if (n[0] == 0 || n[1] == 0 || n[2] == 0) return std::nullopt;
      n = {-n[0], -n[1], -n[2]};
    }
  }
  return SweptGrid{std::move(grid), std::move(normals), flipped};
}

}  // namespace mesh_passes
