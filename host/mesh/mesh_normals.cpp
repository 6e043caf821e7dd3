// The normal passes: which triangle corners share a normal, and the normals.
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "mesh/mesh_passes.h"

namespace mesh_passes {
namespace {

struct UnionFind {
  std::vector<std::uint32_t> Parent;
  explicit UnionFind(std::size_t size) : Parent(size) {
    for (std::size_t i = 0; i < size; ++i) Parent[i] = static_cast<std::uint32_t>(i);
  }
  std::uint32_t Find(std::uint32_t i) {
    while (Parent[i] != i) i = Parent[i] = Parent[Parent[i]];
    return i;
  }
  void Unite(std::uint32_t a, std::uint32_t b) { Parent[Find(a)] = Find(b); }
};

// Marks the grid points where the row's cross-section turns: a polygon's
// corners. Straight-side points and the repeats of a collapsed side turn by
// nothing (up to rounding), a corner by a whole exterior angle.
std::vector<std::uint8_t> PolygonCorners(const WeldedGrid& grid) {
  constexpr double MinTurn = 1e-3;  // radians; rounding leaves about 1e-13
  const int rows = grid.Rows, cols = grid.Cols, ring = cols - 1;
  std::vector<std::uint8_t> corner(grid.Values.size(), 0);
  auto id = [&](int row, int col) { return grid.PointOf[grid.Index(row, col)]; };
  for (int i = 0; i + 1 < rows; ++i) {
    for (int j = 0; j < ring; ++j) {
      // The nearest different point on either side, around the closed row.
      int before = j, after = j;
      for (int step = 1; step < ring && id(i, before) == id(i, j); ++step) before = (j - step + ring) % ring;
      for (int step = 1; step < ring && id(i, after) == id(i, j); ++step) after = (j + step) % ring;
      if (id(i, before) == id(i, j) || id(i, after) == id(i, j)) continue;  // the row is one point
      const Double3 in = Minus(grid.At(i, j), grid.At(i, before));
      const Double3 out = Minus(grid.At(i, after), grid.At(i, j));
      const double turn = std::atan2(Length(Cross(in, out)), Dot(in, out));
      corner[grid.Index(i, j)] = turn > MinTurn;
    }
    corner[grid.Index(i, ring)] = corner[grid.Index(i, 0)];
  }
  std::copy_n(corner.begin(), cols, corner.begin() + static_cast<std::ptrdiff_t>(grid.Index(rows - 1, 0)));
  return corner;
}

// The outward area normal of a grid quad: the cross product of its
// diagonals, the same for both of its triangles. Inline: once per quad in
// the loops below, where a call costs more than the product.
inline Double3 QuadNormal(const WeldedGrid& grid, std::uint32_t quad) {
  const int i = static_cast<int>(quad) / (grid.Cols - 1), j = static_cast<int>(quad) % (grid.Cols - 1);
  return Cross(Minus(grid.At(i + 1, j + 1), grid.At(i, j)), Minus(grid.At(i, j + 1), grid.At(i + 1, j)));
}

Float3 UnitFloat(const Double3& v, double length) {
  const double scale = length > 0 ? 1 / length : 0;
  return Float3{static_cast<float>(v[0] * scale), static_cast<float>(v[1] * scale), static_cast<float>(v[2] * scale)};
}

}  // namespace

SmoothingGroups GroupCorners(const WeldedGrid& grid, const std::vector<Triangle>& triangles,
                             const std::vector<EdgeUses>& edges, TubeShading shading) {
  SmoothingGroups groups;
  groups.GroupOfCorner.resize(triangles.size() * 3);
  if (shading == TubeShading::Smooth) {
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      for (int k = 0; k < 3; ++k) groups.GroupOfCorner[3 * t + k] = triangles[t].Points[k];
    }
    groups.Count = grid.Points.size();
    return groups;
  }
  const std::vector<std::uint8_t> corner_point = PolygonCorners(grid);
  // An edge along the ring (one column, two rows) through a polygon corner.
  auto sharp = [&](const GridCorner& p, const GridCorner& q) {
    if (p.Col != q.Col || p.Row == q.Row) return false;
    return corner_point[grid.Index(p)] || corner_point[grid.Index(q)];
  };
  UnionFind joined(triangles.size() * 3);
  for (const EdgeUses& uses : edges) {
    if (uses.Forward + uses.Backward != 2) continue;  // an edge of more or fewer triangles stays a border
    const Triangle& t1 = triangles[uses.First / 3];
    const Triangle& t2 = triangles[uses.Second / 3];
    const std::uint32_t side1 = uses.First % 3, side2 = uses.Second % 3;
    if (sharp(t1.Corners[side1], t1.Corners[(side1 + 1) % 3]) ||
        sharp(t2.Corners[side2], t2.Corners[(side2 + 1) % 3])) {
      continue;
    }
    for (const std::uint32_t k1 : {side1, (side1 + 1) % 3}) {
      const auto k2 = static_cast<std::uint32_t>(std::find(t2.Points.begin(), t2.Points.end(), t1.Points[k1]) -
                                                 t2.Points.begin());
      joined.Unite(uses.First - side1 + k1, uses.Second - side2 + k2);
    }
  }
  // Number the groups densely.
  std::vector<std::uint32_t> number(triangles.size() * 3, UINT32_MAX);
  std::uint32_t next = 0;
  for (std::uint32_t corner = 0; corner < groups.GroupOfCorner.size(); ++corner) {
    std::uint32_t& n = number[joined.Find(corner)];
    if (n == UINT32_MAX) n = next++;
    groups.GroupOfCorner[corner] = n;
  }
  groups.Count = next;
  return groups;
}

std::vector<Float3> ComputeNormals(const WeldedGrid& grid, const std::vector<Triangle>& triangles,
                                   const SmoothingGroups& groups, bool flipped) {
  // Each quad counts once per group, so the two triangles of a quad do not
  // bias the sum.
  std::vector<Double3> sums(groups.Count, Double3{0, 0, 0});
  const double orientation = flipped ? -1.0 : 1.0;
  std::vector<std::uint32_t> last_quad(groups.Count, UINT32_MAX);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const std::uint32_t quad = triangles[t].Quad;
    const Double3 n = QuadNormal(grid, quad);
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t group = groups.GroupOfCorner[3 * t + k];
      if (last_quad[group] == quad) continue;  // the quad's other half got there first
      last_quad[group] = quad;
      for (int axis = 0; axis < 3; ++axis) sums[group][axis] += orientation * n[axis];
    }
  }
  std::vector<Float3> normals(groups.Count);
  bool every_sum_nonzero = true;
  for (std::size_t group = 0; group < groups.Count; ++group) {
    const double length = Length(sums[group]);
    if (length > 0) {
      normals[group] = UnitFloat(sums[group], length);
    } else {
      every_sum_nonzero = false;
    }
  }
  if (every_sum_nonzero) return normals;
  // Quads whose diagonals are parallel: the first triangle's own normal.
  std::vector<bool> normal_done(groups.Count, false);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t group = groups.GroupOfCorner[3 * t + k];
      if (normal_done[group]) continue;
      normal_done[group] = true;
      if (Length(sums[group]) > 0) continue;
      const Triangle& tri = triangles[t];
      const Double3 own = Cross(Minus(grid.At(tri.Corners[1]), grid.At(tri.Corners[0])),
                                Minus(grid.At(tri.Corners[2]), grid.At(tri.Corners[0])));
      normals[group] = UnitFloat(own, Length(own));
    }
  }
  return normals;
}

}  // namespace mesh_passes
