#include "mesh_build.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_map>

#include "host_error.h"

namespace {

using Double3 = std::array<double, 3>;

Double3 Minus(const Double3& a, const Double3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Double3 Cross(const Double3& a, const Double3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Double3& a, const Double3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Double3& a) { return std::sqrt(Dot(a, a)); }

// A float's bits, with -0 taken as +0 so that the two zeros weld.
std::uint32_t WeldBits(float value) { return std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value); }

struct PointKey {
  std::uint32_t X, Y, Z;
  bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
  std::size_t operator()(const PointKey& key) const {
    return (std::size_t{key.X} * 0x9E3779B97F4A7C15ull) ^ (std::size_t{key.Y} * 0xC2B2AE3D27D4EB4Full) ^
           (std::size_t{key.Z} * 0x165667B19E3779F9ull);
  }
};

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

struct GridCorner {
  int Row, Col;
};

struct Triangle {
  std::array<GridCorner, 3> Corners;
  std::array<std::uint32_t, 3> Points;  // welded point of each corner
  std::uint32_t Quad;                   // row * (ColCount - 1) + column of the grid quad it halves
};

std::uint64_t EdgeKey(std::uint32_t from, std::uint32_t to) { return (std::uint64_t{from} << 32) | to; }

// The grid, read once into doubles, indexed row * cols + col.
struct GridPoints {
  int Rows, Cols;
  std::vector<Double3> Values;
  const Double3& At(int row, int col) const { return Values[static_cast<std::size_t>(row) * Cols + col]; }
  const Double3& At(const GridCorner& corner) const { return At(corner.Row, corner.Col); }
};

// Marks the grid points where the row's cross-section turns: a polygon's
// corners. Straight-side points and the repeats of a collapsed side turn by
// nothing (up to rounding), a corner by a whole exterior angle.
std::vector<std::uint8_t> PolygonCorners(const GridPoints& grid, const std::vector<std::uint32_t>& point_of) {
  constexpr double MinTurn = 1e-3;  // radians; rounding leaves about 1e-13
  const int rows = grid.Rows, cols = grid.Cols, ring = cols - 1;
  std::vector<std::uint8_t> corner(grid.Values.size(), 0);
  auto id = [&](int row, int col) { return point_of[static_cast<std::size_t>(row) * cols + col]; };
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
      corner[static_cast<std::size_t>(i) * cols + j] = turn > MinTurn;
    }
    corner[static_cast<std::size_t>(i) * cols + ring] = corner[static_cast<std::size_t>(i) * cols];
  }
  std::copy_n(corner.begin(), cols, corner.begin() + static_cast<std::ptrdiff_t>(rows - 1) * cols);
  return corner;
}

}  // namespace

SurfaceMesh BuildSurfaceMesh(const GridRecord& record, TubeShading shading) {
  const int rows = record.RowCount(), cols = record.ColCount();
  if (rows < 2 || cols < 2 || rows > MEROVANE_GRID_MAX || cols > MEROVANE_GRID_MAX) {
    throw HostError("the library returned a grid of " + std::to_string(rows) + " x " + std::to_string(cols) +
                    " points; each count must lie between 2 and " + std::to_string(MEROVANE_GRID_MAX));
  }
  SurfaceMesh mesh;
  mesh.RowCount = rows;
  mesh.ColCount = cols;

  // Read the grid and weld its points by their float coordinates.
  GridPoints grid{rows, cols, std::vector<Double3>(static_cast<std::size_t>(rows) * cols)};
  std::vector<std::uint32_t> point_of(grid.Values.size());
  std::unordered_map<PointKey, std::uint32_t, PointKeyHash> point_ids;
  point_ids.reserve(grid.Values.size());
  mesh.BoundsMin.fill(INFINITY);
  mesh.BoundsMax.fill(-INFINITY);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const GridPoint p = record.Point(i, j);
      const Double3 value{p.x, p.y, p.z};
      const std::size_t at = static_cast<std::size_t>(i) * cols + j;
      grid.Values[at] = value;
      const Float3 rounded{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
      const PointKey key{WeldBits(rounded[0]), WeldBits(rounded[1]), WeldBits(rounded[2])};
      const auto [found, added] = point_ids.try_emplace(key, static_cast<std::uint32_t>(mesh.Points.size()));
      if (added) mesh.Points.push_back(rounded);
      point_of[at] = found->second;
      for (int axis = 0; axis < 3; ++axis) {
        mesh.BoundsMin[axis] = std::min(mesh.BoundsMin[axis], value[axis]);
        mesh.BoundsMax[axis] = std::max(mesh.BoundsMax[axis], value[axis]);
      }
    }
  }

  // Generate faces: two triangles per quad with corners a (i, j), b (i + 1, j),
  // c (i + 1, j + 1), d (i, j + 1); one with a repeated point has no area.
  std::vector<Triangle> triangles;
  triangles.reserve(static_cast<std::size_t>(rows - 1) * (cols - 1) * 2);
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
          ++mesh.DroppedTriangles;
        } else {
          triangles.push_back(triangle);
        }
      }
    }
  }

  // Orientation: normals point out when the enclosed volume is positive. A
  // setting that mirrors the sweep or the cross-section reverses the grid's
  // own order, and then every triangle is turned round.
  const Double3 centre{(mesh.BoundsMin[0] + mesh.BoundsMax[0]) / 2, (mesh.BoundsMin[1] + mesh.BoundsMax[1]) / 2,
                       (mesh.BoundsMin[2] + mesh.BoundsMax[2]) / 2};
  double volume = 0;
  for (const Triangle& t : triangles) {
    volume += Dot(Minus(grid.At(t.Corners[0]), centre),
                  Cross(Minus(grid.At(t.Corners[1]), centre), Minus(grid.At(t.Corners[2]), centre)));
  }
  mesh.Flipped = volume < 0;
  if (mesh.Flipped) {
    for (Triangle& t : triangles) {
      std::swap(t.Corners[1], t.Corners[2]);
      std::swap(t.Points[1], t.Points[2]);
    }
  }

  // Closure: each directed edge once, and its reverse once.
  std::unordered_map<std::uint64_t, int> directed_edges;
  directed_edges.reserve(triangles.size() * 3);
  for (const Triangle& t : triangles) {
    for (int k = 0; k < 3; ++k) ++directed_edges[EdgeKey(t.Points[k], t.Points[(k + 1) % 3])];
  }
  mesh.Closed = !triangles.empty() && std::all_of(directed_edges.begin(), directed_edges.end(), [&](const auto& edge) {
    const auto reverse = directed_edges.find((edge.first << 32) | (edge.first >> 32));
    return edge.second == 1 && reverse != directed_edges.end() && reverse->second == 1;
  });

  // Smoothing groups: the corners of two triangles that meet at a point join
  // one group when the edge they share is smooth. On a polygon tube the edges
  // that run along the ring through a corner are sharp.
  std::vector<std::uint8_t> corner_point;
  if (shading == TubeShading::SharpCorners) corner_point = PolygonCorners(grid, point_of);
  auto sharp = [&](const GridCorner& p, const GridCorner& q) {
    if (corner_point.empty() || p.Col != q.Col || p.Row == q.Row) return false;
    return corner_point[static_cast<std::size_t>(p.Row) * cols + p.Col] ||
           corner_point[static_cast<std::size_t>(q.Row) * cols + q.Col];
  };
  struct EdgeUse {
    std::uint64_t Key;      // the two points, lower index first
    std::uint32_t Triangle;
    std::uint8_t Side;      // the edge runs from corner Side to corner Side + 1
  };
  std::vector<EdgeUse> edge_uses;
  edge_uses.reserve(triangles.size() * 3);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (std::uint8_t k = 0; k < 3; ++k) {
      const std::uint32_t from = triangles[t].Points[k], to = triangles[t].Points[(k + 1) % 3];
      edge_uses.push_back({EdgeKey(std::min(from, to), std::max(from, to)), t, k});
    }
  }
  std::sort(edge_uses.begin(), edge_uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
    return x.Key != y.Key ? x.Key < y.Key : x.Triangle < y.Triangle;
  });
  UnionFind groups(triangles.size() * 3);  // one entry per triangle corner: 3 * triangle + k
  for (std::size_t e = 0; e + 1 < edge_uses.size();) {
    std::size_t end = e + 1;
    while (end < edge_uses.size() && edge_uses[end].Key == edge_uses[e].Key) ++end;
    if (end - e == 2) {  // an edge of more or fewer triangles stays a border
      const EdgeUse& first = edge_uses[e];
      const EdgeUse& second = edge_uses[e + 1];
      const Triangle& t1 = triangles[first.Triangle];
      const Triangle& t2 = triangles[second.Triangle];
      if (!sharp(t1.Corners[first.Side], t1.Corners[(first.Side + 1) % 3]) &&
          !sharp(t2.Corners[second.Side], t2.Corners[(second.Side + 1) % 3])) {
        for (const int k1 : {int{first.Side}, (first.Side + 1) % 3}) {
          const auto k2 = std::find(t2.Points.begin(), t2.Points.end(), t1.Points[k1]) - t2.Points.begin();
          groups.Unite(first.Triangle * 3 + k1, second.Triangle * 3 + static_cast<std::uint32_t>(k2));
        }
      }
    }
    e = end;
  }

  // Generate normals: each group sums the area-weighted normals of the quads
  // it touches (the cross product of a quad's diagonals), each quad once, so
  // the two triangles of a quad do not bias the result.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> group_quads;  // (group root, quad)
  group_quads.reserve(triangles.size() * 3);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) group_quads.emplace_back(groups.Find(t * 3 + k), triangles[t].Quad);
  }
  std::sort(group_quads.begin(), group_quads.end());
  group_quads.erase(std::unique(group_quads.begin(), group_quads.end()), group_quads.end());
  std::unordered_map<std::uint32_t, Double3> group_sums;
  const double orientation = mesh.Flipped ? -1.0 : 1.0;
  for (const auto& [root, quad] : group_quads) {
    const int i = static_cast<int>(quad) / (cols - 1), j = static_cast<int>(quad) % (cols - 1);
    const Double3 n = Cross(Minus(grid.At(i + 1, j + 1), grid.At(i, j)), Minus(grid.At(i, j + 1), grid.At(i + 1, j)));
    Double3& sum = group_sums[root];
    for (int axis = 0; axis < 3; ++axis) sum[axis] += orientation * n[axis];
  }
  std::unordered_map<std::uint32_t, std::uint32_t> normal_of_group;
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t root = groups.Find(t * 3 + k);
      if (normal_of_group.contains(root)) continue;
      Double3 sum = group_sums[root];
      double length = Length(sum);
      if (!(length > 0)) {  // quads whose diagonals are parallel: the triangle's own normal
        const Triangle& tri = triangles[t];
        sum = Cross(Minus(grid.At(tri.Corners[1]), grid.At(tri.Corners[0])),
                    Minus(grid.At(tri.Corners[2]), grid.At(tri.Corners[0])));
        length = Length(sum);
      }
      const double scale = length > 0 ? 1 / length : 0;
      normal_of_group.emplace(root, static_cast<std::uint32_t>(mesh.Normals.size()));
      mesh.Normals.push_back({static_cast<float>(sum[0] * scale), static_cast<float>(sum[1] * scale),
                              static_cast<float>(sum[2] * scale)});
    }
  }

  // Generate vertices: one per smoothing group and grid position, so the
  // seam column and the closing row get their own texture coordinates while
  // sharing the point and, where smooth, the normal.
  std::unordered_map<std::uint64_t, std::uint32_t> vertex_of;  // (normal, grid index) -> vertex
  vertex_of.reserve(triangles.size());
  mesh.Triangles.reserve(triangles.size() * 3);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const GridCorner& corner = triangles[t].Corners[k];
      const std::uint32_t normal = normal_of_group[groups.Find(t * 3 + k)];
      const std::uint64_t key = (std::uint64_t{normal} << 32) | static_cast<std::uint32_t>(corner.Row * cols + corner.Col);
      const auto [found, added] = vertex_of.try_emplace(key, static_cast<std::uint32_t>(mesh.Vertices.size()));
      if (added) {
        mesh.Vertices.push_back({triangles[t].Points[k], normal, static_cast<float>(corner.Row) / (rows - 1),
                                 static_cast<float>(corner.Col) / (cols - 1)});
      }
      mesh.Triangles.push_back(found->second);
    }
  }
  return mesh;
}

namespace {

// Three corners of their own per triangle, each with the triangle's normal as
// the file will hold it: computed from the float points.
FlatMesh FlattenWithFacetNormals(const SurfaceMesh& mesh) {
  FlatMesh flat;
  flat.Positions.reserve(mesh.Triangles.size() * 3);
  flat.Normals.reserve(mesh.Triangles.size() * 3);
  for (std::size_t t = 0; t < mesh.Triangles.size(); t += 3) {
    std::array<Double3, 3> p;
    for (int k = 0; k < 3; ++k) {
      const Float3& point = mesh.Points[mesh.Vertices[mesh.Triangles[t + k]].Point];
      p[k] = {point[0], point[1], point[2]};
    }
    const Double3 n = Cross(Minus(p[1], p[0]), Minus(p[2], p[0]));
    const double scale = 1 / Length(n);  // the triangle has three distinct points
    for (int k = 0; k < 3; ++k) {
      flat.Positions.insert(flat.Positions.end(), {static_cast<float>(p[k][0]), static_cast<float>(p[k][1]),
                                                   static_cast<float>(p[k][2])});
      flat.Normals.insert(flat.Normals.end(), {static_cast<float>(n[0] * scale), static_cast<float>(n[1] * scale),
                                               static_cast<float>(n[2] * scale)});
      flat.Indices.push_back(static_cast<std::uint32_t>(t + k));
    }
  }
  return flat;
}

}  // namespace

FlatMesh FlattenMesh(const SurfaceMesh& mesh, VertexAttributes attributes) {
  if (attributes.Normals == NormalKind::Facet) return FlattenWithFacetNormals(mesh);
  const bool normals = attributes.Normals == NormalKind::Vertex;
  FlatMesh flat;
  // A vertex as the attributes kept see it: point, normal, texture coordinates.
  struct Kept {
    std::uint32_t Point, Normal;
    float U, V;
    bool operator==(const Kept&) const = default;
  };
  struct KeptHash {
    std::size_t operator()(const Kept& k) const {
      return std::size_t{k.Point} * 0x9E3779B97F4A7C15ull ^ std::size_t{k.Normal} * 0xC2B2AE3D27D4EB4Full ^
             std::size_t{std::bit_cast<std::uint32_t>(k.U)} * 0x165667B19E3779F9ull ^
             std::size_t{std::bit_cast<std::uint32_t>(k.V)};
    }
  };
  std::unordered_map<Kept, std::uint32_t, KeptHash> index_of;
  index_of.reserve(mesh.Vertices.size());
  std::vector<std::uint32_t> remap(mesh.Vertices.size());
  for (std::size_t v = 0; v < mesh.Vertices.size(); ++v) {
    const MeshVertex& vertex = mesh.Vertices[v];
    const Kept kept{vertex.Point, normals ? vertex.Normal : 0u, attributes.TexCoords ? vertex.U : 0.0f,
                    attributes.TexCoords ? vertex.V : 0.0f};
    const auto [found, added] = index_of.try_emplace(kept, static_cast<std::uint32_t>(flat.VertexCount()));
    if (added) {
      const Float3& p = mesh.Points[vertex.Point];
      flat.Positions.insert(flat.Positions.end(), p.begin(), p.end());
      if (normals) {
        const Float3& n = mesh.Normals[vertex.Normal];
        flat.Normals.insert(flat.Normals.end(), n.begin(), n.end());
      }
      if (attributes.TexCoords) flat.TexCoords.insert(flat.TexCoords.end(), {vertex.U, vertex.V});
    }
    remap[v] = found->second;
  }
  flat.Indices.reserve(mesh.Triangles.size());
  for (std::uint32_t v : mesh.Triangles) flat.Indices.push_back(remap[v]);
  return flat;
}
