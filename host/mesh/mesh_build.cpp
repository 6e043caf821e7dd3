#include "mesh/mesh_build.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "core/host_error.h"
#include "mesh/vector3.h"

namespace {

// A float's bits, with -0 taken as +0 so that the two zeros weld.
std::uint32_t WeldBits(float value) { return std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value); }

std::uint64_t Mix(std::uint64_t x) {  // a 64-bit finaliser: every key bit reaches the slot index
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

// An insert-only hash table in one flat array (open addressing, linear
// probing): the builder's lookups are a few thousand small keys, for which
// node-based maps spend more time allocating than finding.
template <typename Key, typename Value>
class FlatMap {
 public:
  explicit FlatMap(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }
  // The value of `key`, set to `fresh` when the key is new; second: it was new.
  std::pair<Value*, bool> Emplace(const Key& key, const Value& fresh) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    for (std::size_t i = Mix(key.Hash()) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.Used) {
        slot = {key, fresh, true};
        ++size_;
        return {&slot.Stored, true};
      }
      if (slot.K == key) return {&slot.Stored, false};
    }
  }
  const Value* Lookup(const Key& key) const {
    for (std::size_t i = Mix(key.Hash()) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.Used) return nullptr;
      if (slot.K == key) return &slot.Stored;
    }
  }
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_) {
      if (slot.Used) visit(slot.K, slot.Stored);
    }
  }

 private:
  struct Slot {
    Key K{};
    Value Stored{};
    bool Used = false;
  };
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.Used) continue;
      std::size_t i = Mix(slot.K.Hash()) & mask_;
      while (slots_[i].Used) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

struct PointKey {  // a point's welding bits
  std::uint32_t X, Y, Z;
  bool operator==(const PointKey&) const = default;
  std::uint64_t Hash() const { return (std::uint64_t{X} << 32 | Y) ^ Mix(Z); }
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
  const std::size_t grid_size = static_cast<std::size_t>(rows) * cols;

  // Read the grid and weld its points by their float coordinates. The seam
  // column and the closing row usually copy the points they close on, and a
  // collapsed polygon side repeats its row neighbour: those are recognised
  // by comparing with that one point before the table is searched.
  GridPoints grid{rows, cols, std::vector<Double3>(grid_size)};
  std::vector<std::uint32_t> point_of(grid_size);
  std::vector<PointKey> point_keys;  // the welding bits of each of mesh.Points
  point_keys.reserve(grid_size);
  mesh.Points.reserve(grid_size);
  std::size_t table_size = 16;
  while (table_size < 2 * grid_size) table_size *= 2;
  std::vector<std::uint32_t> table(table_size, UINT32_MAX);  // point indices, open addressing
  const std::size_t table_mask = table_size - 1;
  mesh.BoundsMin.fill(INFINITY);
  mesh.BoundsMax.fill(-INFINITY);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const GridPoint p = record.Point(i, j);
      const Double3 value{p.x, p.y, p.z};
      const std::size_t at = static_cast<std::size_t>(i) * cols + j;
      grid.Values[at] = value;
      for (int axis = 0; axis < 3; ++axis) {
        mesh.BoundsMin[axis] = std::min(mesh.BoundsMin[axis], value[axis]);
        mesh.BoundsMax[axis] = std::max(mesh.BoundsMax[axis], value[axis]);
      }
      const Float3 rounded{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
      const PointKey key{WeldBits(rounded[0]), WeldBits(rounded[1]), WeldBits(rounded[2])};
      // The one earlier point this one most likely repeats.
      const std::size_t likely = i + 1 == rows ? static_cast<std::size_t>(j)
                                 : j + 1 == cols ? at - static_cast<std::size_t>(cols - 1)
                                 : j > 0         ? at - 1
                                                 : SIZE_MAX;
      if (likely != SIZE_MAX && point_keys[point_of[likely]] == key) {
        point_of[at] = point_of[likely];
        continue;
      }
      std::size_t slot = Mix(key.Hash()) & table_mask;
      while (table[slot] != UINT32_MAX && !(point_keys[table[slot]] == key)) slot = (slot + 1) & table_mask;
      if (table[slot] == UINT32_MAX) {
        table[slot] = static_cast<std::uint32_t>(mesh.Points.size());
        mesh.Points.push_back(rounded);
        point_keys.push_back(key);
      }
      point_of[at] = table[slot];
    }
  }

  // The usual grid: its points are distinct but for the seam column and the
  // closing row, each ring at least three points round. Then no triangle has
  // a repeated point, every edge joins the same two grid neighbours on the
  // torus and so belongs to two triangles, once each way, and each point's
  // quads are its four grid neighbours.
  bool regular = rows >= 4 && cols >= 4 && mesh.Points.size() == static_cast<std::size_t>(rows - 1) * (cols - 1);
  for (int i = 0; regular && i < rows; ++i) {
    const std::size_t row_start = static_cast<std::size_t>(i) * cols;
    regular = point_of[row_start + cols - 1] == point_of[row_start] &&
              (i + 1 < rows || std::equal(point_of.begin(), point_of.begin() + cols, point_of.begin() + row_start));
  }

  // Generate faces: two triangles per quad with corners a (i, j), b (i + 1, j),
  // c (i + 1, j + 1), d (i, j + 1); one with a repeated point has no area.
  // The two halves of a quad stay next to each other in the list.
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
  // setting that mirrors the sweep reverses the grid's own order, and then
  // every triangle is turned round.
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

  // Edges: for each point, the sides of triangles that join it to a point of
  // higher index, gathered per point (counting sort) so that each edge's uses
  // sit side by side. Closed: every edge is used once each way.
  struct EdgeUses {
    std::uint32_t Forward = 0, Backward = 0;  // uses from the lower point, and towards it
    std::uint32_t First = 0, Second = 0;      // the first two uses: 3 * triangle + side
  };
  std::vector<EdgeUses> edges;
  if (!regular || shading == TubeShading::SharpCorners) {  // a regular grid is closed by its shape
    std::vector<std::uint32_t> start(mesh.Points.size() + 1, 0);
    for (const Triangle& t : triangles) {
      for (int k = 0; k < 3; ++k) ++start[std::min(t.Points[k], t.Points[(k + 1) % 3]) + 1];
    }
    for (std::size_t p = 0; p < mesh.Points.size(); ++p) start[p + 1] += start[p];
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
    edges.reserve(triangles.size() * 3 / 2);
    for (std::size_t p = 0; p < mesh.Points.size(); ++p) {
      const std::size_t first_edge = edges.size();
      for (std::uint32_t u = start[p]; u < start[p + 1]; ++u) {
        const Use& use = uses[u];
        std::size_t e = first_edge;
        while (e < edges.size() && uses[edges[e].First].Higher != use.Higher) ++e;
        if (e == edges.size()) edges.push_back({0, 0, u, u});
        EdgeUses& edge = edges[e];
        const std::uint32_t count = edge.Forward + edge.Backward;
        if (count == 1) edge.Second = u;
        const Triangle& t = triangles[use.Side / 3];
        ++(t.Points[use.Side % 3] == p ? edge.Forward : edge.Backward);
      }
      for (std::size_t e = first_edge; e < edges.size(); ++e) {
        edges[e].First = uses[edges[e].First].Side;
        edges[e].Second = uses[edges[e].Second].Side;
      }
    }
  }
  mesh.Closed = !triangles.empty() && std::all_of(edges.begin(), edges.end(), [](const EdgeUses& edge) {
    return edge.Forward == 1 && edge.Backward == 1;
  });

  // Smoothing groups, one per normal. A round tube has one per point. On a
  // polygon tube the corners of two triangles that meet at a point join one
  // group when the edge they share is smooth; the edges that run along the
  // ring through a polygon corner are sharp.
  std::vector<std::uint32_t> group_of_corner(triangles.size() * 3);  // 3 * triangle + k
  if (shading == TubeShading::Smooth) {
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      for (int k = 0; k < 3; ++k) group_of_corner[3 * t + k] = triangles[t].Points[k];
    }
  } else {
    const std::vector<std::uint8_t> corner_point = PolygonCorners(grid, point_of);
    auto sharp = [&](const GridCorner& p, const GridCorner& q) {
      if (p.Col != q.Col || p.Row == q.Row) return false;
      return corner_point[static_cast<std::size_t>(p.Row) * cols + p.Col] ||
             corner_point[static_cast<std::size_t>(q.Row) * cols + q.Col];
    };
    UnionFind groups(triangles.size() * 3);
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
        groups.Unite(uses.First - side1 + k1, uses.Second - side2 + k2);
      }
    }
    // Number the groups densely.
    std::vector<std::uint32_t> number(triangles.size() * 3, UINT32_MAX);
    std::uint32_t next = 0;
    for (std::uint32_t corner = 0; corner < group_of_corner.size(); ++corner) {
      std::uint32_t& n = number[groups.Find(corner)];
      if (n == UINT32_MAX) n = next++;
      group_of_corner[corner] = n;
    }
  }

  // Generate normals: each group sums the area-weighted normals of the quads
  // it touches (the cross product of a quad's diagonals), each quad once, so
  // the two triangles of a quad do not bias the result.
  const std::size_t group_count =
      shading == TubeShading::Smooth
          ? mesh.Points.size()
          : (group_of_corner.empty() ? 0 : *std::max_element(group_of_corner.begin(), group_of_corner.end()) + 1);
  std::vector<Double3> sums(group_count, Double3{0, 0, 0});
  const double orientation = mesh.Flipped ? -1.0 : 1.0;
  auto quad_normal = [&](std::uint32_t quad) {
    const int i = static_cast<int>(quad) / (cols - 1), j = static_cast<int>(quad) % (cols - 1);
    return Cross(Minus(grid.At(i + 1, j + 1), grid.At(i, j)), Minus(grid.At(i, j + 1), grid.At(i + 1, j)));
  };
  if (regular && shading == TubeShading::Smooth) {
    // Each quad's four corners are four points, each quad met in the order
    // of the triangle list.
    for (int i = 0; i + 1 < rows; ++i) {
      for (int j = 0; j + 1 < cols; ++j) {
        const Double3 n = quad_normal(static_cast<std::uint32_t>(i * (cols - 1) + j));
        const std::size_t at = static_cast<std::size_t>(i) * cols + j;
        for (const std::size_t corner : {at, at + cols, at + cols + 1, at + 1}) {
          Double3& sum = sums[point_of[corner]];
          for (int axis = 0; axis < 3; ++axis) sum[axis] += orientation * n[axis];
        }
      }
    }
  } else {
    std::vector<std::uint32_t> last_quad(group_count, UINT32_MAX);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      const std::uint32_t quad = triangles[t].Quad;
      const Double3 n = quad_normal(quad);
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t group = group_of_corner[3 * t + k];
        if (last_quad[group] == quad) continue;  // the quad's other half got there first
        last_quad[group] = quad;
        for (int axis = 0; axis < 3; ++axis) sums[group][axis] += orientation * n[axis];
      }
    }
  }
  auto unit = [](const Double3& v, double length) {
    const double scale = length > 0 ? 1 / length : 0;
    return Float3{static_cast<float>(v[0] * scale), static_cast<float>(v[1] * scale), static_cast<float>(v[2] * scale)};
  };
  mesh.Normals.resize(group_count);
  bool every_sum_nonzero = true;
  for (std::size_t group = 0; group < group_count; ++group) {
    const double length = Length(sums[group]);
    if (length > 0) {
      mesh.Normals[group] = unit(sums[group], length);
    } else {
      every_sum_nonzero = false;
    }
  }
  if (!every_sum_nonzero) {
    // Quads whose diagonals are parallel: the first triangle's own normal.
    std::vector<bool> normal_done(group_count, false);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t group = group_of_corner[3 * t + k];
        if (normal_done[group]) continue;
        normal_done[group] = true;
        if (Length(sums[group]) > 0) continue;
        const Triangle& tri = triangles[t];
        const Double3 own = Cross(Minus(grid.At(tri.Corners[1]), grid.At(tri.Corners[0])),
                                  Minus(grid.At(tri.Corners[2]), grid.At(tri.Corners[0])));
        mesh.Normals[group] = unit(own, Length(own));
      }
    }
  }

  // Generate vertices: one per smoothing group and grid position, so the
  // seam column and the closing row get their own texture coordinates while
  // sharing the point and, where smooth, the normal.
  // The vertices of each grid position are chained: first_vertex per
  // position, next_vertex per vertex.
  std::vector<std::uint32_t> first_vertex(grid_size, UINT32_MAX), next_vertex;
  next_vertex.reserve(grid_size + grid_size / 4);
  mesh.Vertices.reserve(grid_size + grid_size / 4);
  mesh.Triangles.reserve(triangles.size() * 3);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const GridCorner& corner = triangles[t].Corners[k];
      const std::uint32_t group = group_of_corner[3 * t + k];
      const std::size_t position = static_cast<std::size_t>(corner.Row) * cols + corner.Col;
      std::uint32_t vertex = first_vertex[position];
      while (vertex != UINT32_MAX && mesh.Vertices[vertex].Normal != group) vertex = next_vertex[vertex];
      if (vertex == UINT32_MAX) {
        vertex = static_cast<std::uint32_t>(mesh.Vertices.size());
        mesh.Vertices.push_back({triangles[t].Points[k], group, static_cast<float>(corner.Row) / (rows - 1),
                                 static_cast<float>(corner.Col) / (cols - 1)});
        next_vertex.push_back(first_vertex[position]);
        first_vertex[position] = vertex;
      }
      mesh.Triangles.push_back(vertex);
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
  if (normals && attributes.TexCoords) {  // the mesh's own vertices, distinct by construction
    flat.Positions.reserve(mesh.Vertices.size() * 3);
    flat.Normals.reserve(mesh.Vertices.size() * 3);
    flat.TexCoords.reserve(mesh.Vertices.size() * 2);
    for (const MeshVertex& vertex : mesh.Vertices) {
      const Float3& p = mesh.Points[vertex.Point];
      const Float3& n = mesh.Normals[vertex.Normal];
      flat.Positions.insert(flat.Positions.end(), p.begin(), p.end());
      flat.Normals.insert(flat.Normals.end(), n.begin(), n.end());
      flat.TexCoords.insert(flat.TexCoords.end(), {vertex.U, vertex.V});
    }
    flat.Indices = mesh.Triangles;
    return flat;
  }
  flat.Positions.reserve(mesh.Vertices.size() * 3);
  // A vertex as the attributes kept see it: point, normal, texture coordinates.
  struct Kept {
    std::uint32_t Point, Normal, U, V;
    bool operator==(const Kept&) const = default;
    std::uint64_t Hash() const { return (std::uint64_t{Point} << 32 | Normal) ^ Mix(std::uint64_t{U} << 32 | V); }
  };
  FlatMap<Kept, std::uint32_t> index_of(mesh.Vertices.size());
  std::vector<std::uint32_t> remap(mesh.Vertices.size());
  for (std::size_t v = 0; v < mesh.Vertices.size(); ++v) {
    const MeshVertex& vertex = mesh.Vertices[v];
    const Kept kept{vertex.Point, normals ? vertex.Normal : 0u,
                    attributes.TexCoords ? std::bit_cast<std::uint32_t>(vertex.U) : 0u,
                    attributes.TexCoords ? std::bit_cast<std::uint32_t>(vertex.V) : 0u};
    const auto [index, added] = index_of.Emplace(kept, static_cast<std::uint32_t>(flat.VertexCount()));
    if (added) {
      const Float3& p = mesh.Points[vertex.Point];
      flat.Positions.insert(flat.Positions.end(), p.begin(), p.end());
      if (normals) {
        const Float3& n = mesh.Normals[vertex.Normal];
        flat.Normals.insert(flat.Normals.end(), n.begin(), n.end());
      }
      if (attributes.TexCoords) flat.TexCoords.insert(flat.TexCoords.end(), {vertex.U, vertex.V});
    }
    remap[v] = *index;
  }
  flat.Indices.reserve(mesh.Triangles.size());
  for (std::uint32_t v : mesh.Triangles) flat.Indices.push_back(remap[v]);
  return flat;
}
