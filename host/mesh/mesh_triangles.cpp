// The triangle passes: the grid's quads halved, the halves turned outward,
// and their edges gathered to see that the surface closes.
#include <algorithm>
#include <span>
#include <utility>

#include "mesh/mesh_passes.h"

namespace mesh_passes {

GridTriangles MakeTriangles(const WeldedGrid& grid) {
  const int rows = grid.Rows, cols = grid.Cols;
  // A local view: its pointer stays in a register through the push_backs.
  const std::span<const std::uint32_t> point_of = grid.PointOf;
  GridTriangles made;
  made.Triangles.reserve(static_cast<std::size_t>(rows - 1) * (cols - 1) * 2);
  for (int i = 0; i + 1 < rows; ++i) {
    for (int j = 0; j + 1 < cols; ++j) {
      const GridCorner a{i, j}, b{i + 1, j}, c{i + 1, j + 1}, d{i, j + 1};
      const auto quad = static_cast<std::uint32_t>(i * (cols - 1) + j);
      for (const std::array<GridCorner, 3>& corners : {std::array{a, b, c}, std::array{a, c, d}}) {
        Triangle triangle{corners, {}, quad};
        for (int k = 0; k < 3; ++k) {
          triangle.Points[k] = point_of[static_cast<std::size_t>(corners[k].Row) * cols + corners[k].Col];
        }
        const auto& ids = triangle.Points;
        if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) {
          ++made.Dropped;
        } else {
          made.Triangles.push_back(triangle);
        }
      }
    }
  }
  return made;
}

bool OrientOutward(const WeldedGrid& grid, std::vector<Triangle>& triangles) {
  // The volume's sign, from the exact grid points: each triangle's cone
  // from the middle of the bounds.
  const Double3 centre{(grid.BoundsMin[0] + grid.BoundsMax[0]) / 2, (grid.BoundsMin[1] + grid.BoundsMax[1]) / 2,
                       (grid.BoundsMin[2] + grid.BoundsMax[2]) / 2};
  double volume = 0;
  for (const Triangle& t : triangles) {
    volume += Dot(Minus(grid.At(t.Corners[0]), centre),
                  Cross(Minus(grid.At(t.Corners[1]), centre), Minus(grid.At(t.Corners[2]), centre)));
  }
  const bool flip = volume < 0;
  if (flip) {
    for (Triangle& t : triangles) {
      std::swap(t.Corners[1], t.Corners[2]);
      std::swap(t.Points[1], t.Points[2]);
    }
  }
  return flip;
}

Closure FindEdges(const WeldedGrid& grid, const std::vector<Triangle>& triangles, bool edges_needed) {
  Closure closure;
  if (grid.Regular && !edges_needed) {
    closure.Closed = !triangles.empty();
    return closure;
  }
  // For each point, the sides of triangles that join it to a point of higher
  // number, gathered per point (counting sort) so that each edge's uses sit
  // side by side.
  const std::size_t point_count = grid.Points.size();
  std::vector<std::uint32_t> start(point_count + 1, 0);
  for (const Triangle& t : triangles) {
    for (int k = 0; k < 3; ++k) ++start[std::min(t.Points[k], t.Points[(k + 1) % 3]) + 1];
  }
  for (std::size_t p = 0; p < point_count; ++p) start[p + 1] += start[p];
  struct Use {
    std::uint32_t Higher;  // the edge's other point
    std::uint32_t Side;    // 3 * triangle + side
  };
  std::vector<Use> uses(triangles.size() * 3);
  std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t from = triangles[t].Points[k], to = triangles[t].Points[(k + 1) % 3];
      uses[filled[std::min(from, to)]++] = {std::max(from, to), 3 * t + k};
    }
  }
  // Each point's edges in the order of their first use. While a point's
  // uses are counted, First and Second index `uses`; then the sides.
  std::vector<EdgeUses>& edges = closure.Edges;
  edges.reserve(triangles.size() * 3 / 2);
  for (std::size_t p = 0; p < point_count; ++p) {
    const std::size_t first_edge = edges.size();
    for (std::uint32_t u = start[p]; u < start[p + 1]; ++u) {
      const Use& use = uses[u];
      std::size_t e = first_edge;
      while (e < edges.size() && uses[edges[e].First].Higher != use.Higher) ++e;
      if (e == edges.size()) edges.push_back({0, 0, u, u});
      EdgeUses& edge = edges[e];
      if (edge.Forward + edge.Backward == 1) edge.Second = u;
      const Triangle& t = triangles[use.Side / 3];
      ++(t.Points[use.Side % 3] == p ? edge.Forward : edge.Backward);
    }
    for (std::size_t e = first_edge; e < edges.size(); ++e) {
      edges[e].First = uses[edges[e].First].Side;
      edges[e].Second = uses[edges[e].Second].Side;
    }
  }
  closure.Closed = !triangles.empty() && std::all_of(edges.begin(), edges.end(), [](const EdgeUses& edge) {
    return edge.Forward == 1 && edge.Backward == 1;
  });
  return closure;
}

}  // namespace mesh_passes
