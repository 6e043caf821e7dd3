#include "mesh/self_intersection.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <boost/iterator/function_output_iterator.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Point2 = Kernel::Point_2;
using CgalMesh = CGAL::Surface_mesh<Point>;
using TriangleCorners = std::array<std::uint32_t, 3>;  // welded points, counter-clockwise

// The mesh's welded points and triangles as a CGAL surface, its vertices
// numbered as the points are; none when a triangle cannot join it.
std::optional<CgalMesh> ToCgalMesh(const SurfaceMesh& mesh) {
  CgalMesh cgal;
  const auto triangles = static_cast<CgalMesh::size_type>(mesh.TriangleCount());
  cgal.reserve(static_cast<CgalMesh::size_type>(mesh.Points.size()), triangles * 3 / 2 + 1, triangles);
  for (const Float3& point : mesh.Points) cgal.add_vertex(Point(point[0], point[1], point[2]));
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const auto corner = [&](int k) { return CgalMesh::Vertex_index(mesh.Vertices[mesh.Triangles[3 * t + k]].Point); };
    if (cgal.add_face(corner(0), corner(1), corner(2)) == CgalMesh::null_face()) return std::nullopt;
  }
  return cgal;
}

// Counts pairs and the distinct triangles in them.
class CrossingTally {
 public:
  explicit CrossingTally(std::size_t triangles) : crossing_(triangles, false) {}
  void Add(std::size_t first, std::size_t second) {
    ++crossings_.Pairs;
    Mark(first);
    Mark(second);
  }
  const Crossings& Result() const { return crossings_; }

 private:
  void Mark(std::size_t triangle) {
    if (!crossing_[triangle]) ++crossings_.Triangles;
    crossing_[triangle] = true;
  }
  Crossings crossings_;
  std::vector<bool> crossing_;
};

// ---------------------------------------------------------------------------
// The check that uses the shape.
//
// Which pairs CGAL's check reports: every pair of triangles, neither with its
// corners on one line, that
//   - share an edge: lie in one plane and on the same side of that edge;
//   - share one point: one's far edge meets the other triangle;
//   - share nothing: meet.
// A pair whose boxes are apart meets in none of these ways; a pair that
// provably meets only in what it shares is not reported either. The pairs
// left are put to the same predicates.

struct Shape {
  const std::vector<Float3>& Floats;      // the welded points
  std::vector<TriangleCorners> Triangles;  // the mesh's, by point

  // Made when needed rather than kept: a copy of every point in doubles
  // would grow the heap past what the allocator keeps between calls.
  Point At(std::uint32_t p) const { return Point(Floats[p][0], Floats[p][1], Floats[p][2]); }
  std::size_t PointCount() const { return Floats.size(); }
};

// Each point's fan: the corners (3 * triangle + k) at the point, in order
// round it, each triangle's far edge starting where the previous one's ends.
struct Fans {
  std::vector<std::uint32_t> Start;    // per point, into Corners; one more at the end
  std::vector<std::uint32_t> Corners;  // each point's corners in fan order
};

// Largest fan walked; a point with more triangles round it than this makes
// the check fall back to the generic one.
constexpr std::uint32_t MaxFan = 256;

std::uint32_t Next(std::uint32_t corner) { return corner % 3 == 2 ? corner - 2 : corner + 1; }

// The fans of a closed surface whose every point is one disc of at least
// three triangles with distinct points round it; none otherwise (an open
// edge, an edge used more than twice or twice the same way, two cones
// meeting at a point, a fan larger than MaxFan).
std::optional<Fans> OrderFans(const Shape& shape) {
  const std::size_t points = shape.PointCount();
  Fans fans;
  fans.Start.assign(points + 1, 0);
  for (const TriangleCorners& t : shape.Triangles) {
    for (const std::uint32_t p : t) ++fans.Start[p + 1];
  }
  for (std::size_t p = 0; p < points; ++p) fans.Start[p + 1] += fans.Start[p];
  std::vector<std::uint32_t> fill(fans.Start.begin(), fans.Start.end() - 1);
  fans.Corners.resize(3 * shape.Triangles.size());
  for (std::uint32_t corner = 0; corner < fans.Corners.size(); ++corner) {
    fans.Corners[fill[shape.Triangles[corner / 3][corner % 3]]++] = corner;
  }
  // Each corner's far edge, from the corner after it to the one before.
  struct FarEdge {
    std::uint32_t Corner, From, To;
  };
  std::array<FarEdge, MaxFan> fan;
  for (std::size_t p = 0; p < points; ++p) {
    const std::uint32_t begin = fans.Start[p], end = fans.Start[p + 1], size = end - begin;
    if (size == 0) continue;  // a point no triangle uses
    if (size < 3 || size > MaxFan) return std::nullopt;
    for (std::uint32_t k = 0; k < size; ++k) {
      const std::uint32_t corner = fans.Corners[begin + k];
      const TriangleCorners& triangle = shape.Triangles[corner / 3];
      const std::uint32_t at = corner % 3;
      fan[k] = {corner, triangle[at == 2 ? 0 : at + 1], triangle[at == 0 ? 2 : at - 1]};
    }
    // Sort in place: the triangle after another is the one whose far edge
    // starts where the other's ends. Two triangles taking the same edge the
    // same way start their far edges at one point: the check below finds it.
    for (std::uint32_t k = 0; k + 1 < size; ++k) {
      std::uint32_t found = k + 1;
      while (found < size && fan[found].From != fan[k].To) ++found;
      if (found == size) return std::nullopt;
      std::swap(fan[k + 1], fan[found]);
    }
    // Closed round the point, and no point twice round it.
    if (fan[size - 1].To != fan[0].From) return std::nullopt;
    for (std::uint32_t a = 0; a < size; ++a) {
      for (std::uint32_t b = a + 1; b < size; ++b) {
        if (fan[a].From == fan[b].From) return std::nullopt;
      }
    }
    for (std::uint32_t k = 0; k < size; ++k) fans.Corners[begin + k] = fan[k].Corner;
  }
  return fans;
}

// Which way `ring` (closed: its last point joins its first) turns round
// `centre` when every step turns strictly the same way, less than half
// round, and the whole ring winds once round it; COLLINEAR otherwise. Then
// the ring is a simple polygon that every ray from the centre crosses once.
CGAL::Orientation TurnOnceRound(const Point2& centre, const Point2* ring, std::uint32_t size) {
  // A point's half round the centre: upper for angles [0, pi), lower for [pi, 2 pi).
  const auto upper = [&](const Point2& q) {
    return q.y() > centre.y() || (q.y() == centre.y() && q.x() > centre.x());
  };
  CGAL::Orientation turn = CGAL::COLLINEAR;
  int windings = 0;
  for (std::uint32_t k = 0; k < size; ++k) {
    const Point2& from = ring[k];
    const Point2& to = ring[k + 1 < size ? k + 1 : 0];
    const CGAL::Orientation this_turn = CGAL::orientation(centre, from, to);
    if (this_turn == CGAL::COLLINEAR || (turn != CGAL::COLLINEAR && this_turn != turn)) return CGAL::COLLINEAR;
    turn = this_turn;
    // Crossing angle 0 in the turn's direction counts one winding.
    if (turn == CGAL::LEFT_TURN ? (!upper(from) && upper(to)) : (upper(from) && !upper(to))) ++windings;
  }
  return windings == 1 ? turn : CGAL::COLLINEAR;
}

// The coordinate axis the sum of `normal`'s terms leans to most, and the
// two others, in the order that keeps a view along it right-handed.
struct View {
  int U, V;
  Point2 operator()(const Float3& point) const { return Point2(point[U], point[V]); }
};
View ViewAlong(const std::array<double, 3>& normal) {
  int axis = 0;
  for (int c = 1; c < 3; ++c) {
    if (std::abs(normal[c]) > std::abs(normal[axis])) axis = c;
  }
  return {(axis + 1) % 3, (axis + 2) % 3};
}

// The triangle a-b-c's normal, times twice its area, in doubles: only ever
// used to choose a view.
void AddNormal(const Float3& a, const Float3& b, const Float3& c, std::array<double, 3>& normal) {
  const double ux = double{b[0]} - a[0], uy = double{b[1]} - a[1], uz = double{b[2]} - a[2];
  const double vx = double{c[0]} - a[0], vy = double{c[1]} - a[1], vz = double{c[2]} - a[2];
  normal[0] += uy * vz - uz * vy;
  normal[1] += uz * vx - ux * vz;
  normal[2] += ux * vy - uy * vx;
}

// Whether the fan round `p` lies flat and once round in the view along the
// coordinate axis its normal leans to most: every triangle turns the same
// way round p there and the far edges wind once round it. Then the view
// maps the fan one to one, so its triangles meet only in the points and
// edges they share, and none has its corners on one line.
bool FanIsEmbedded(const Shape& shape, const Fans& fans, std::uint32_t p) {
  const std::uint32_t begin = fans.Start[p], size = fans.Start[p + 1] - begin;
  // The far edges' starts in fan order, taken once: each far edge ends
  // where the next one starts.
  std::array<const Float3*, MaxFan> far;
  for (std::uint32_t k = 0; k < size; ++k) {
    const std::uint32_t corner = fans.Corners[begin + k];
    far[k] = &shape.Floats[shape.Triangles[corner / 3][Next(corner) % 3]];
  }
  const Float3& centre = shape.Floats[p];
  // Which axis to look along only chooses the view: any choice is proved or
  // not by the exact tests below.
  std::array<double, 3> normal{};
  for (std::uint32_t k = 0; k < size; ++k) AddNormal(centre, *far[k], *far[k + 1 < size ? k + 1 : 0], normal);
  const View view = ViewAlong(normal);
  std::array<Point2, MaxFan> ring;
  for (std::uint32_t k = 0; k < size; ++k) ring[k] = view(*far[k]);
  return TurnOnceRound(view(centre), ring.data(), size) != CGAL::COLLINEAR;
}

bool Collinear(const Shape& shape, std::uint32_t t) {
  const TriangleCorners& c = shape.Triangles[t];
  return CGAL::collinear(shape.At(c[0]), shape.At(c[1]), shape.At(c[2]));
}

Kernel::Triangle_3 TriangleOf(const Shape& shape, std::uint32_t t) {
  const TriangleCorners& c = shape.Triangles[t];
  return Kernel::Triangle_3(shape.At(c[0]), shape.At(c[1]), shape.At(c[2]));
}

// Whether `g` lies wholly on one side of the plane of `f`.
bool ApartByPlane(const Shape& shape, const TriangleCorners& f, const TriangleCorners& g) {
  const Point a = shape.At(f[0]), b = shape.At(f[1]), c = shape.At(f[2]);
  const CGAL::Orientation side = CGAL::orientation(a, b, c, shape.At(g[0]));
  return side != CGAL::COPLANAR && CGAL::orientation(a, b, c, shape.At(g[1])) == side &&
         CGAL::orientation(a, b, c, shape.At(g[2])) == side;
}

// CGAL's test of two triangles, neither with its corners on one line.
bool PairCrosses(const Shape& shape, std::uint32_t first, std::uint32_t second) {
  const TriangleCorners& f = shape.Triangles[first];
  const TriangleCorners& g = shape.Triangles[second];
  int shared_f[3], shared_g[3], shared = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (f[i] == g[j]) {
        shared_f[shared] = i;
        shared_g[shared] = j;
        ++shared;
      }
    }
  }
  const auto P = [&](std::uint32_t p) { return shape.At(p); };
  if (shared == 2) {
    const Point p = P(f[shared_f[0]]);
    const Point q = P(f[shared_f[1]]);
    const Point r = P(f[3 - shared_f[0] - shared_f[1]]);
    const Point s = P(g[3 - shared_g[0] - shared_g[1]]);
    return CGAL::coplanar(p, q, r, s) && CGAL::coplanar_orientation(p, q, r, s) == CGAL::POSITIVE;
  }
  if (shared == 1) {
    const int i = shared_f[0], j = shared_g[0];
    const Kernel::Segment_3 far_f(P(f[(i + 1) % 3]), P(f[(i + 2) % 3]));
    const Kernel::Segment_3 far_g(P(g[(j + 1) % 3]), P(g[(j + 2) % 3]));
    return CGAL::do_intersect(TriangleOf(shape, first), far_g) || CGAL::do_intersect(TriangleOf(shape, second), far_f);
  }
  // Apart when one lies wholly on one side of the other's plane: three of
  // CGAL's orientation tests, settled in doubles nearly always, before its
  // full test.
  if (ApartByPlane(shape, f, g) || ApartByPlane(shape, g, f)) return false;
  return CGAL::do_intersect(TriangleOf(shape, first), TriangleOf(shape, second));
}

// Whether a triangle's corners lie on one line, found once: a triangle of
// an embedded fan does not.
class CollinearCache {
 public:
  CollinearCache(const Shape& shape, const std::vector<std::uint8_t>& embedded) : shape_(shape), state_(shape.Triangles.size(), Unknown) {
    for (std::size_t t = 0; t < shape.Triangles.size(); ++t) {
      for (const std::uint32_t p : shape.Triangles[t]) {
        if (embedded[p]) state_[t] = No;
      }
    }
  }
  bool operator()(std::uint32_t t) {
    if (state_[t] == Unknown) state_[t] = Collinear(shape_, t) ? Yes : No;
    return state_[t] == Yes;
  }

 private:
  enum : std::uint8_t { Unknown, Yes, No };
  const Shape& shape_;
  std::vector<std::uint8_t> state_;
};

// An axis-aligned box in the points' own floats, so exact: boxes apart mean
// triangles apart. Empty while lo > hi.
struct Box {
  std::array<float, 3> Lo{1, 1, 1}, Hi{-1, -1, -1};

  bool Empty() const { return Lo[0] > Hi[0]; }
  void Add(const Float3& point) {
    if (Empty()) {
      Lo = Hi = point;
      return;
    }
    for (int c = 0; c < 3; ++c) Lo[c] = std::min(Lo[c], point[c]), Hi[c] = std::max(Hi[c], point[c]);
  }
  void Add(const Box& box) {
    if (box.Empty()) return;
    if (Empty()) {
      *this = box;
      return;
    }
    for (int c = 0; c < 3; ++c) Lo[c] = std::min(Lo[c], box.Lo[c]), Hi[c] = std::max(Hi[c], box.Hi[c]);
  }
  bool Meets(const Box& other) const {
    return !Empty() && !other.Empty() && Lo[0] <= other.Hi[0] && other.Lo[0] <= Hi[0] && Lo[1] <= other.Hi[1] &&
           other.Lo[1] <= Hi[1] && Lo[2] <= other.Hi[2] && other.Lo[2] <= Hi[2];
  }
};

// The broad phase: a binary tree of boxes over runs of consecutive
// triangles. The mesh lists its triangles row by row along the ring, so
// each node bounds a stretch of the tube, and two stretches whose boxes are
// apart are not looked into.
class StretchTree {
 public:
  static constexpr std::uint32_t Leaf = 4;  // triangles per leaf

  // `settled_strip` gives, for a triangle, the strip whose pairs are all
  // settled elsewhere, or -1: a stretch within one such strip is not
  // looked into, nor two within the same one.
  StretchTree(const Shape& shape, const std::vector<std::int32_t>& settled_strip)
      : shape_(shape), count_(static_cast<std::uint32_t>(shape.Triangles.size())) {
    const std::uint32_t leaves = (count_ + Leaf - 1) / Leaf;
    while (first_leaf_ < leaves) first_leaf_ *= 2;
    nodes_.resize(2 * static_cast<std::size_t>(first_leaf_));
    begin_.resize(2 * static_cast<std::size_t>(first_leaf_));
    end_.resize(2 * static_cast<std::size_t>(first_leaf_));
    for (std::uint32_t leaf = 0; leaf < first_leaf_; ++leaf) {
      begin_[first_leaf_ + leaf] = std::min(count_, leaf * Leaf);
      end_[first_leaf_ + leaf] = std::min(count_, leaf * Leaf + Leaf);
    }
    for (std::uint32_t node = first_leaf_ - 1; node >= 1; --node) {
      begin_[node] = begin_[2 * node];
      end_[node] = end_[2 * node + 1];
    }
    boxes_.resize(count_);
    for (std::uint32_t t = 0; t < count_; ++t) boxes_[t] = TriangleBox(t);
    strip_.assign(2 * static_cast<std::size_t>(first_leaf_), -1);
    for (std::uint32_t leaf = 0; leaf < first_leaf_; ++leaf) {
      const std::uint32_t begin = leaf * Leaf, end = std::min(count_, begin + Leaf);
      for (std::uint32_t t = begin; t < end; ++t) nodes_[first_leaf_ + leaf].Add(boxes_[t]);
      if (begin < end && !settled_strip.empty()) {
        std::int32_t strip = settled_strip[begin];
        for (std::uint32_t t = begin + 1; t < end; ++t) strip = settled_strip[t] == strip ? strip : -1;
        strip_[first_leaf_ + leaf] = strip;
      }
    }
    for (std::uint32_t node = first_leaf_ - 1; node >= 1; --node) {
      nodes_[node].Add(nodes_[2 * node]);
      nodes_[node].Add(nodes_[2 * node + 1]);
      strip_[node] = SameStrip(2 * node, 2 * node + 1) ? strip_[2 * node] : -1;
    }
  }

  // Calls visit(t, u) for every pair of triangles t < u whose boxes meet,
  // but for those of two stretches of triangles, [first, first_end) and
  // [second, second_end), that settled(first, first_end, second,
  // second_end) says are settled elsewhere.
  template <typename Settled, typename Visit>
  void ForEachMeetingPair(Settled&& settled, Visit&& visit) const {
    if (count_ > 0) Within(1, settled, visit);
  }

 private:
  Box TriangleBox(std::uint32_t t) const {
    const TriangleCorners& corners = shape_.Triangles[t];
    const Float3 &a = shape_.Floats[corners[0]], &b = shape_.Floats[corners[1]], &c = shape_.Floats[corners[2]];
    Box box;
    for (int k = 0; k < 3; ++k) {
      box.Lo[k] = std::min(std::min(a[k], b[k]), c[k]);
      box.Hi[k] = std::max(std::max(a[k], b[k]), c[k]);
    }
    return box;
  }
  bool SameStrip(std::uint32_t a, std::uint32_t b) const { return strip_[a] >= 0 && strip_[a] == strip_[b]; }
  template <typename Settled, typename Visit>
  void Within(std::uint32_t node, Settled& settled, Visit& visit) const {
    if (nodes_[node].Empty() || strip_[node] >= 0) return;
    if (node >= first_leaf_) {
      Leaves(node, node, visit);
      return;
    }
    Within(2 * node, settled, visit);
    Within(2 * node + 1, settled, visit);
    Between(2 * node, 2 * node + 1, settled, visit);
  }
  template <typename Settled, typename Visit>
  void Between(std::uint32_t a, std::uint32_t b, Settled& settled, Visit& visit) const {
    if (SameStrip(a, b) || !nodes_[a].Meets(nodes_[b])) return;
    if (settled(begin_[a], end_[a], begin_[b], end_[b])) return;
    const bool a_leaf = a >= first_leaf_, b_leaf = b >= first_leaf_;
    if (a_leaf && b_leaf) {
      Leaves(a, b, visit);
    } else if (b_leaf || (!a_leaf && a <= b)) {  // split the longer stretch
      Between(2 * a, b, settled, visit);
      Between(2 * a + 1, b, settled, visit);
    } else {
      Between(a, 2 * b, settled, visit);
      Between(a, 2 * b + 1, settled, visit);
    }
  }
  // The triangle pairs of two leaves, or of one leaf with itself.
  template <typename Visit>
  void Leaves(std::uint32_t a, std::uint32_t b, Visit& visit) const {
    const std::uint32_t a_begin = (a - first_leaf_) * Leaf, a_end = std::min(count_, a_begin + Leaf);
    const std::uint32_t b_begin = (b - first_leaf_) * Leaf, b_end = std::min(count_, b_begin + Leaf);
    for (std::uint32_t t = a_begin; t < a_end; ++t) {
      const Box& box = boxes_[t];
      if (a != b && !box.Meets(nodes_[b])) continue;
      for (std::uint32_t u = a == b ? t + 1 : b_begin; u < b_end; ++u) {
        if (box.Meets(boxes_[u])) visit(std::min(t, u), std::max(t, u));
      }
    }
  }

  const Shape& shape_;
  std::uint32_t count_, first_leaf_ = 1;
  std::vector<Box> boxes_;  // per triangle
  std::vector<Box> nodes_;  // 1 the root, 2n and 2n + 1 the halves of n, leaves from first_leaf_
  std::vector<std::uint32_t> begin_, end_;  // per node: its triangles
  std::vector<std::int32_t> strip_;  // per node: the settled strip all its triangles lie in, or -1
};

// Where each triangle lies on the grid, read from its corners' texture
// coordinates (row / (RowCount - 1), column / (ColCount - 1)).
struct GridPlaces {
  int Rows = 0, Cols = 0;
  std::vector<std::int32_t> PointAt;  // Rows x Cols: the welded point there; -1 where no triangle has a corner
  std::vector<std::int32_t> Strip;    // per triangle: the row of its quad, -1 when not the half of one quad
  std::vector<std::int32_t> Quad;     // per triangle: the column of its quad
  // Per quad (row * (Cols - 1) + column) and half: the triangle with two
  // corners on the quad's second row (0) or on its first (1); -1 where left out.
  std::vector<std::int32_t> HalfOf;
};

// None when the corners' places do not fit the mesh's grid or one place has
// two points.
std::optional<GridPlaces> FindGridPlaces(const SurfaceMesh& mesh) {
  GridPlaces places;
  places.Rows = mesh.RowCount;
  places.Cols = mesh.ColCount;
  if (places.Rows < 2 || places.Cols < 2 || places.Rows > MEROVANE_GRID_MAX || places.Cols > MEROVANE_GRID_MAX) {
    return std::nullopt;
  }
  places.PointAt.assign(static_cast<std::size_t>(places.Rows) * places.Cols, -1);
  places.Strip.assign(mesh.TriangleCount(), -1);
  places.Quad.assign(mesh.TriangleCount(), -1);
  places.HalfOf.assign(2 * static_cast<std::size_t>(places.Rows - 1) * (places.Cols - 1), -1);
  // Each vertex's row and column, once: a vertex serves about six corners.
  std::vector<std::array<std::int16_t, 2>> place_of(mesh.Vertices.size());
  const auto grid_index = [](float texture, int count) -> int {
    const float scaled = texture * static_cast<float>(count - 1);
    if (!(scaled > -0.25f && scaled < static_cast<float>(count))) return -1;
    const int index = static_cast<int>(scaled + 0.5f);
    if (!(std::abs(scaled - static_cast<float>(index)) < 0.25f) || index < 0 || index >= count) return -1;
    return index;
  };
  for (std::size_t v = 0; v < mesh.Vertices.size(); ++v) {
    const int row = grid_index(mesh.Vertices[v].U, places.Rows), col = grid_index(mesh.Vertices[v].V, places.Cols);
    if (row < 0 || col < 0) return std::nullopt;
    place_of[v] = {static_cast<std::int16_t>(row), static_cast<std::int16_t>(col)};
  }
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    int row_min = places.Rows, row_max = -1, col_min = places.Cols, col_max = -1, row_sum = 0;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = mesh.Triangles[3 * t + k];
      row_sum += place_of[v][0];
      const int row = place_of[v][0], col = place_of[v][1];
      std::int32_t& at = places.PointAt[static_cast<std::size_t>(row) * places.Cols + col];
      if (at >= 0 && at != static_cast<std::int32_t>(mesh.Vertices[v].Point)) return std::nullopt;
      at = static_cast<std::int32_t>(mesh.Vertices[v].Point);
      row_min = std::min(row_min, row), row_max = std::max(row_max, row);
      col_min = std::min(col_min, col), col_max = std::max(col_max, col);
    }
    if (row_max == row_min + 1 && col_max == col_min + 1) {
      places.Strip[t] = row_min;
      places.Quad[t] = col_min;
      const int half = row_sum == 3 * row_min + 2 ? 0 : 1;
      std::int32_t& at = places.HalfOf[2 * (static_cast<std::size_t>(row_min) * (places.Cols - 1) + col_min) + half];
      if (at >= 0) return std::nullopt;
      at = static_cast<std::int32_t>(t);
    }
  }
  return places;
}

// A mesh as the builder makes it from a grid whose points are all distinct
// but for the seam column and the closing row: quad q = i * (Cols - 1) + j
// gives triangles 2q and 2q + 1, a-b-c and a-c-d of its corners a (i, j),
// b (i + 1, j), c (i + 1, j + 1), d (i, j + 1), or both turned round. Its
// rows and columns then say what OrderFans and FindGridPlaces find by
// searching: the surface is a torus of quads, every point the corner of
// six triangles.
struct RegularGrid {
  int Strips = 0, Quads = 0;  // quad rows and quads per row: the grid's rows and columns less the repeated last
  bool Flipped = false;       // the triangles turned round
  std::vector<std::uint32_t> PointAt;  // Strips x Quads: the welded point at (i, j)

  // Row and column round the torus, each less than twice round.
  std::uint32_t At(int row, int col) const { return PointAt[Quad(row, col)]; }
  std::uint32_t Quad(int row, int col) const {
    return static_cast<std::uint32_t>((row < Strips ? row : row - Strips) * Quads + (col < Quads ? col : col - Quads));
  }
};

// None unless the mesh's triangles are in that order over RowCount x
// ColCount, every point at one place, with at least three quad rows and
// three quads round the tube (so that no point is twice round another).
std::optional<RegularGrid> FindRegularGrid(const SurfaceMesh& mesh, const Shape& shape) {
  RegularGrid grid;
  grid.Strips = mesh.RowCount - 1;
  grid.Quads = mesh.ColCount - 1;
  if (grid.Strips < 3 || grid.Quads < 3 || mesh.RowCount > MEROVANE_GRID_MAX || mesh.ColCount > MEROVANE_GRID_MAX) {
    return std::nullopt;
  }
  const std::size_t places = static_cast<std::size_t>(grid.Strips) * grid.Quads;
  if (shape.Triangles.size() != 2 * places || shape.PointCount() != places) return std::nullopt;
  grid.Flipped = shape.Triangles[0][1] == shape.Triangles[1][2];
  constexpr std::uint32_t Unset = 0xFFFFFFFF;
  grid.PointAt.assign(places, Unset);
  const auto place = [&](int row, int col, std::uint32_t p) {
    std::uint32_t& at = grid.PointAt[grid.Quad(row, col)];
    if (at == Unset) at = p;
    return at == p;
  };
  for (int i = 0; i < grid.Strips; ++i) {
    for (int j = 0; j < grid.Quads; ++j) {
      const std::size_t q = grid.Quad(i, j);
      const TriangleCorners& first = shape.Triangles[2 * q];
      const TriangleCorners& second = shape.Triangles[2 * q + 1];
      const std::uint32_t a = first[0];
      const std::uint32_t b = grid.Flipped ? first[2] : first[1];
      const std::uint32_t c = grid.Flipped ? first[1] : first[2];
      const std::uint32_t d = grid.Flipped ? second[1] : second[2];
      if (second[0] != a || (grid.Flipped ? second[2] : second[1]) != c) return std::nullopt;
      if (!place(i, j, a) || !place(i + 1, j, b) || !place(i + 1, j + 1, c) || !place(i, j + 1, d)) {
        return std::nullopt;
      }
    }
  }
  std::vector<std::uint8_t> seen(places, 0);
  for (const std::uint32_t p : grid.PointAt) {
    if (p >= places || seen[p]) return std::nullopt;
    seen[p] = 1;
  }
  return grid;
}

// The fans of a regular grid: round (i, j), the triangles of quads (i, j),
// (i - 1, j), (i - 1, j - 1) and (i, j - 1), each far edge starting where
// the one before ends (the other way round when the triangles are turned).
Fans RegularFans(const RegularGrid& grid) {
  Fans fans;
  const std::size_t points = grid.PointAt.size();
  fans.Start.resize(points + 1);
  for (std::size_t p = 0; p <= points; ++p) fans.Start[p] = static_cast<std::uint32_t>(6 * p);
  fans.Corners.resize(6 * points);
  for (int i = 0; i < grid.Strips; ++i) {
    for (int j = 0; j < grid.Quads; ++j) {
      const int up = i + grid.Strips - 1, left = j + grid.Quads - 1;
      // Corner k of the first (0) or second (1) triangle of a quad.
      const auto corner = [](std::uint32_t quad, std::uint32_t half, std::uint32_t k) {
        return 3 * (2 * quad + half) + k;
      };
      std::uint32_t* out = &fans.Corners[6 * static_cast<std::size_t>(grid.At(i, j))];
      if (!grid.Flipped) {
        const std::array<std::uint32_t, 6> round{corner(grid.Quad(i, j), 0, 0),      corner(grid.Quad(i, j), 1, 0),
                                                 corner(grid.Quad(up, j), 0, 1),     corner(grid.Quad(up, left), 1, 1),
                                                 corner(grid.Quad(up, left), 0, 2),  corner(grid.Quad(i, left), 1, 2)};
        std::copy(round.begin(), round.end(), out);
      } else {
        const std::array<std::uint32_t, 6> round{corner(grid.Quad(i, left), 1, 1),  corner(grid.Quad(up, left), 0, 1),
                                                 corner(grid.Quad(up, left), 1, 2),  corner(grid.Quad(up, j), 0, 2),
                                                 corner(grid.Quad(i, j), 1, 0),      corner(grid.Quad(i, j), 0, 0)};
        std::copy(round.begin(), round.end(), out);
      }
    }
  }
  return fans;
}

// A regular grid's places, as FindGridPlaces reads them from the texture
// coordinates.
GridPlaces RegularPlaces(const RegularGrid& grid) {
  GridPlaces places;
  places.Rows = grid.Strips + 1;
  places.Cols = grid.Quads + 1;
  places.PointAt.resize(static_cast<std::size_t>(places.Rows) * places.Cols);
  for (int i = 0; i < places.Rows; ++i) {
    for (int j = 0; j < places.Cols; ++j) {
      places.PointAt[static_cast<std::size_t>(i) * places.Cols + j] = static_cast<std::int32_t>(grid.At(i, j));
    }
  }
  const std::size_t triangles = 2 * grid.PointAt.size();
  places.Strip.resize(triangles);
  places.Quad.resize(triangles);
  places.HalfOf.resize(triangles);
  std::size_t t = 0;
  for (int i = 0; i < grid.Strips; ++i) {
    for (int j = 0; j < grid.Quads; ++j) {
      for (int half = 0; half < 2; ++half, ++t) {
        places.Strip[t] = i;
        places.Quad[t] = j;
        places.HalfOf[t] = static_cast<std::int32_t>(t);
      }
    }
  }
  return places;
}

// Near pairs: triangles of quads at most one quad row and a reach of
// columns apart, round the torus. The blocks that settle them: two quad
// rows by Width quads, one from every quad row and every Step-th column, so
// that any two quads near each other lie in one block. Wider blocks settle
// more pairs and take fewer tests; narrower ones lie flat where a thick or
// coarse tube turns too much round a wider one.
struct BlockSize {
  int Reach, Width, Step;
};
constexpr std::array<BlockSize, 3> BlockSizes{{{2, 6, 4}, {2, 4, 2}, {1, 2, 1}}};
constexpr int MaxBlockWidth = 6;

// Whether the block of quads from (row, col), two quad rows by `width`
// quads, lies one to one in the view along the coordinate axis its normal
// leans to most: every triangle turns the same way there, and the block's
// edge turns that way round a point and winds once round it. The view then
// maps the block onto the polygon its edge makes without folding anywhere
// (were a point of the polygon covered twice, so would points near it
// be, which the edge winding once round them rules out), so the block's
// triangles meet only in the points and edges they share, and none has its
// corners on one line.
// How each triangle turns in each coordinate axis's view, found once: a
// triangle lies in up to four blocks, which often look along one axis.
class TurnsInViews {
 public:
  explicit TurnsInViews(std::size_t triangles) : turns_(3 * triangles, Unknown) {}
  template <typename Find>
  CGAL::Orientation Get(std::uint32_t triangle, int axis, Find&& find) {
    std::int8_t& turn = turns_[3 * static_cast<std::size_t>(triangle) + axis];
    if (turn == Unknown) turn = static_cast<std::int8_t>(find());
    return static_cast<CGAL::Orientation>(turn);
  }

 private:
  static constexpr std::int8_t Unknown = 2;  // an orientation is -1, 0 or 1
  std::vector<std::int8_t> turns_;
};

bool PatchIsEmbedded(const Shape& shape, const RegularGrid& grid, int row, int col, int width, TurnsInViews& turns) {
  std::array<std::array<const Float3*, MaxBlockWidth + 1>, 3> at;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= width; ++j) at[i][j] = &shape.Floats[grid.At(row + i, col + j)];
  }
  // The view only has to be chosen, from the block's diagonals: any choice
  // is proved or not by the exact tests below.
  std::array<double, 3> normal{};
  AddNormal(*at[0][0], *at[2][width], *at[0][width], normal);
  AddNormal(*at[0][0], *at[2][0], *at[2][width], normal);
  const View view = ViewAlong(normal);
  const int axis = 3 - view.U - view.V;
  std::array<std::array<Point2, MaxBlockWidth + 1>, 3> seen;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= width; ++j) seen[i][j] = view(*at[i][j]);
  }
  // The edge in the turn of a-b-c: down the first column, along the last
  // row, up the last column and back along the first row.
  std::array<Point2, 2 * (2 + MaxBlockWidth)> edge;
  int n = 0;
  for (int i = 0; i < 2; ++i) edge[n++] = seen[i][0];
  for (int j = 0; j < width; ++j) edge[n++] = seen[2][j];
  for (int i = 2; i > 0; --i) edge[n++] = seen[i][width];
  for (int j = width; j > 0; --j) edge[n++] = seen[0][j];
  double u = 0, v = 0;
  for (int k = 0; k < n; ++k) u += edge[k].x(), v += edge[k].y();
  const CGAL::Orientation turn = TurnOnceRound(Point2(u / n, v / n), edge.data(), static_cast<std::uint32_t>(n));
  if (turn == CGAL::COLLINEAR) return false;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < width; ++j) {
      const Point2 &a = seen[i][j], &b = seen[i + 1][j], &c = seen[i + 1][j + 1], &d = seen[i][j + 1];
      const std::uint32_t first = 2 * grid.Quad(row + i, col + j);
      if (turns.Get(first, axis, [&] { return CGAL::orientation(a, b, c); }) != turn ||
          turns.Get(first + 1, axis, [&] { return CGAL::orientation(a, c, d); }) != turn) {
        return false;
      }
    }
  }
  return true;
}

// The reach of the near pairs that blocks of one size settle, the widest
// that does; 0 when none does. A block is a disc when its columns of
// points are distinct.
int NearReach(const Shape& shape, const RegularGrid& grid) {
  TurnsInViews turns(2 * grid.PointAt.size());
  for (const BlockSize& size : BlockSizes) {
    if (grid.Quads < size.Width + 1) continue;
    const auto all_embedded = [&] {
      for (int row = 0; row < grid.Strips; ++row) {
        for (int col = 0; col < grid.Quads; col += size.Step) {
          if (!PatchIsEmbedded(shape, grid, row, col, size.Width, turns)) return false;
        }
      }
      return true;
    };
    if (all_embedded()) return size.Reach;
  }
  return 0;
}

// What a strip of quads (grid rows `strip` and `strip` + 1) settles.
enum class StripTurn : std::uint8_t {
  None,
  // The strip turns once round a line inside it in column order: both
  // points of each column strictly ahead of both of the column before, less
  // than half a turn on, and the columns once round. Then each quad lies in
  // a wedge about the line that meets the wedge of a quad two or more
  // columns away nowhere (the line touches no triangle), so such quads
  // cannot meet.
  Once,
  // Besides, at every column the first row's point is ahead of the second
  // row's, so that the one pair of neighbouring quads' triangles that share
  // no point, (i, j) (i + 1, j) (i + 1, j + 1) and (i, j + 1) (i + 1, j + 2)
  // (i, j + 2), lie in wedges apart too: no pair within the strip is left.
  OnceSettled,
};

// A line through the inside of the strip of grid rows `strip` and `strip`
// + 1: through the middles of the two rows.
struct Line {
  Point A, B;
};
Line StripLine(const Shape& shape, const GridPlaces& places, int strip) {
  const int quads = places.Cols - 1;
  const auto middle = [&](int row) {
    double x = 0, y = 0, z = 0;
    for (int col = 0; col < quads; ++col) {
      const std::int32_t p = places.PointAt[static_cast<std::size_t>(row) * places.Cols + col];
      if (p < 0) return Point(0, 0, 0);
      x += shape.At(p).x(), y += shape.At(p).y(), z += shape.At(p).z();
    }
    return Point(x / quads, y / quads, z / quads);
  };
  return {middle(strip), middle(strip + 1)};
}

// How the strip turns round `line`; whether it is OnceSettled only when
// `leftover_wanted`, Once otherwise.
StripTurn TurnOfStrip(const Shape& shape, const GridPlaces& places, int strip, const Line& line, bool leftover_wanted) {
  const int quads = places.Cols - 1;
  const std::array<int, 2> rows{strip, strip + 1};
  const auto point_at = [&](int row, int col) { return places.PointAt[static_cast<std::size_t>(row) * places.Cols + col]; };
  // The column's points: at most two, each once.
  const auto column = [&](int col, std::array<std::int32_t, 2>& points) {
    int count = 0;
    for (const int row : rows) {
      const std::int32_t p = point_at(row, col);
      if (p < 0) return -1;
      if (count == 0 || points[0] != p) points[count++] = p;
    }
    return count;
  };
  const Point& a = line.A;
  const Point& b = line.B;
  std::array<std::int32_t, 2> before{}, after{}, seam{};
  int before_count = column(0, before);
  const int seam_count = column(quads, seam);
  if (before_count <= 0 || seam_count != before_count || !std::equal(before.begin(), before.begin() + before_count, seam.begin())) {
    return StripTurn::None;
  }
  // Windings are counted where the first row's points pass a reference
  // direction between its first two columns.
  const std::int32_t first = point_at(strip, 0), second = point_at(strip, 1);
  if (first < 0 || second < 0) return StripTurn::None;
  const Point reference = CGAL::midpoint(shape.At(first), shape.At(second));
  // Whether `p` lies in the half turn ahead of the reference; none on its edge.
  const auto upper = [&](std::int32_t p, CGAL::Orientation turn) -> std::optional<bool> {
    const CGAL::Orientation side = CGAL::orientation(a, b, reference, shape.At(p));
    if (side == CGAL::COPLANAR) return std::nullopt;
    return side == turn;
  };
  CGAL::Orientation turn = CGAL::COPLANAR;
  int windings = 0;
  bool settled = leftover_wanted;
  std::optional<bool> was_upper;
  // The columns' points as points, made once for the two steps each takes part in.
  std::array<Point, 2> before_points, after_points;
  for (int i = 0; i < before_count; ++i) before_points[i] = shape.At(before[i]);
  for (int col = 1; col <= quads; ++col) {
    const int after_count = column(col, after);
    if (after_count <= 0) return StripTurn::None;
    for (int j = 0; j < after_count; ++j) after_points[j] = shape.At(after[j]);
    for (int i = 0; i < before_count; ++i) {
      for (int j = 0; j < after_count; ++j) {
        const CGAL::Orientation this_turn = CGAL::orientation(a, b, before_points[i], after_points[j]);
        if (this_turn == CGAL::COPLANAR || (turn != CGAL::COPLANAR && this_turn != turn)) return StripTurn::None;
        turn = this_turn;
      }
    }
    if (settled) {
      const CGAL::Orientation rows_turn =
          CGAL::orientation(a, b, shape.At(point_at(strip + 1, col)), shape.At(point_at(strip, col)));
      settled = rows_turn == turn || rows_turn == CGAL::COPLANAR;
    }
    if (!was_upper) was_upper = upper(first, turn);
    const std::optional<bool> is_upper = upper(point_at(strip, col), turn);
    if (!was_upper || !is_upper) return StripTurn::None;
    if (!*was_upper && *is_upper) ++windings;
    was_upper = *is_upper;
    before = after;
    before_points = after_points;
    before_count = after_count;
  }
  if (windings != 1) return StripTurn::None;
  return settled && quads >= 3 ? StripTurn::OnceSettled : StripTurn::Once;
}

bool ShareAPoint(const TriangleCorners& f, const TriangleCorners& g) {
  for (const std::uint32_t p : f) {
    if (p == g[0] || p == g[1] || p == g[2]) return true;
  }
  return false;
}

// Eight bytes of 0 or 1 as eight bits, the first the lowest: one
// multiplication gathers each byte's bit into the top byte, where a loop of
// shifts took a step per bit.
std::uint64_t PackedBits(const std::uint8_t* bytes) {
  std::uint64_t eight = 0;  // byte k at bits 8k: one load where memory is little-endian
  for (int k = 0; k < 8; ++k) eight |= std::uint64_t{bytes[k]} << (8 * k);
  return (eight * 0x0102040810204080ull) >> 56;
}

// Up to how many quads round the tube a regular grid whose blocks settle
// its near pairs is looked through strip by strip and quad by quad rather
// than by the tree: a tube of a few dozen quads round is looked through at
// less cost than building the tree and walking it along the strips, whose
// boxes meet all the way.
// Up to how many strips: where a tube is wound tight, every strip's box may
// meet every other's, and the scan's cost grows with the square of the
// strips where the tree's does not.
constexpr int ScannedQuads = 64, ScannedStrips = 128;
static_assert(ScannedQuads <= 64, "the quads of a strip are marked in one 64-bit word");

// The pairs of triangles whose strips' boxes, quads' boxes and then own
// boxes meet, on a regular grid's places, but for the near pairs of
// `reach` (settled by the blocks) and the pairs within a strip that turns
// once (`turns`).
template <typename Test>
void ScanStrips(const Shape& shape, const GridPlaces& places, int reach, const std::vector<StripTurn>& turns,
                Test& test) {
  const int strips = places.Rows - 1, quads = places.Cols - 1;
  const auto point = [&](int row, int col) -> const Float3& {
    return shape.Floats[places.PointAt[static_cast<std::size_t>(row) * places.Cols + col]];
  };
  // Each quad's box, coordinate by coordinate so that one quad's box is
  // held against a run of the next strip's in a few wide steps.
  const std::size_t count = static_cast<std::size_t>(strips) * quads;
  std::array<std::vector<float>, 3> lo, hi;
  for (int c = 0; c < 3; ++c) lo[c].resize(count), hi[c].resize(count);
  for (int i = 0; i < strips; ++i) {
    for (int j = 0; j < quads; ++j) {
      const std::size_t q = static_cast<std::size_t>(i) * quads + j;
      const Float3 &a = point(i, j), &b = point(i + 1, j), &c = point(i + 1, j + 1), &d = point(i, j + 1);
      for (int k = 0; k < 3; ++k) {
        lo[k][q] = std::min(std::min(a[k], b[k]), std::min(c[k], d[k]));
        hi[k][q] = std::max(std::max(a[k], b[k]), std::max(c[k], d[k]));
      }
    }
  }
  // Each strip's box.
  std::vector<Box> strip_boxes(static_cast<std::size_t>(strips));
  for (int i = 0; i < strips; ++i) {
    Box& box = strip_boxes[static_cast<std::size_t>(i)];
    for (int c = 0; c < 3; ++c) {
      const std::size_t row = static_cast<std::size_t>(i) * quads;
      box.Lo[c] = *std::min_element(&lo[c][row], &lo[c][row] + quads);
      box.Hi[c] = *std::max_element(&hi[c][row], &hi[c][row] + quads);
    }
  }
  // Each triangle's box, made when a quad's box first meets another.
  std::vector<Box> triangle_boxes(2 * count);
  const auto triangle_box = [&](std::uint32_t t) -> const Box& {
    Box& box = triangle_boxes[t];
    if (box.Empty()) {
      const TriangleCorners& corners = shape.Triangles[t];
      const Float3 &a = shape.Floats[corners[0]], &b = shape.Floats[corners[1]], &c = shape.Floats[corners[2]];
      for (int k = 0; k < 3; ++k) {
        box.Lo[k] = std::min(std::min(a[k], b[k]), c[k]);
        box.Hi[k] = std::max(std::max(a[k], b[k]), c[k]);
      }
    }
    return box;
  };
  std::array<std::uint8_t, ScannedQuads> meets{};  // those past the strip's quads stay 0
  for (int i = 0; i < strips; ++i) {
   for (int other = i; other < strips; ++other) {
    if (other == i ? turns[static_cast<std::size_t>(i)] != StripTurn::None
                   : !strip_boxes[static_cast<std::size_t>(i)].Meets(strip_boxes[static_cast<std::size_t>(other)])) {
      continue;
    }
    const bool near_strip = other - i <= 1 || other - i == strips - 1;
    const std::size_t row = static_cast<std::size_t>(i) * quads;
    const std::size_t next_row = static_cast<std::size_t>(other) * quads;
    for (int j = 0; j < quads; ++j) {
      const std::size_t q = row + j;
      const float lo0 = lo[0][q], lo1 = lo[1][q], lo2 = lo[2][q], hi0 = hi[0][q], hi1 = hi[1][q], hi2 = hi[2][q];
      const float *lo0n = &lo[0][next_row], *lo1n = &lo[1][next_row], *lo2n = &lo[2][next_row];
      const float *hi0n = &hi[0][next_row], *hi1n = &hi[1][next_row], *hi2n = &hi[2][next_row];
      for (int k = 0; k < quads; ++k) {
        meets[k] = static_cast<std::uint8_t>((lo0 <= hi0n[k]) & (lo0n[k] <= hi0) & (lo1 <= hi1n[k]) & (lo1n[k] <= hi1) &
                                             (lo2 <= hi2n[k]) & (lo2n[k] <= hi2));
      }
      // The quads whose boxes meet, but for those at most `reach` columns
      // from j each way round the tube: few are left.
      std::uint64_t met = 0;
      for (int k = 0; k < quads; k += 8) met |= PackedBits(meets.data() + k) << k;
      for (int step = 0, k = j >= reach ? j - reach : j - reach + quads; near_strip && step <= 2 * reach; ++step) {
        met &= ~(std::uint64_t{1} << k);
        k = k + 1 < quads ? k + 1 : 0;
      }
      // Within one strip, each pair once.
      if (other == i) met &= j + 1 < 64 ? ~((std::uint64_t{1} << (j + 1)) - 1) : 0;
      for (; met != 0; met &= met - 1) {
        const int k = std::countr_zero(met);
        const auto first = static_cast<std::uint32_t>(2 * q);
        const auto second = static_cast<std::uint32_t>(2 * (next_row + k));
        for (std::uint32_t t = first; t < first + 2; ++t) {
          for (std::uint32_t u = second; u < second + 2; ++u) {
            if (triangle_box(t).Meets(triangle_box(u))) test(std::min(t, u), std::max(t, u));
          }
        }
      }
    }
   }
  }
}

// Whether every pair of triangles, one from [first, first_end) and one from
// [second, second_end), is a near pair of a regular grid whose blocks
// settle those of `reach` (see BlockSize). The triangles are numbered as
// the grid's quads are, two to a quad.
bool SettledOnGrid(const GridPlaces& places, int reach, std::uint32_t first, std::uint32_t first_end,
                   std::uint32_t second, std::uint32_t second_end) {
  const int strips = places.Rows - 1, quads = places.Cols - 1;
  const std::int32_t strip = places.Strip[first], other_strip = places.Strip[second];
  if (places.Strip[first_end - 1] != strip || places.Strip[second_end - 1] != other_strip) return false;
  const int strips_apart = std::abs(strip - other_strip);
  if (std::min(strips_apart, strips - strips_apart) > 1) return false;
  // The columns' differences, each way round the tube.
  const int lowest = places.Quad[first] - places.Quad[second_end - 1];
  const int highest = places.Quad[first_end - 1] - places.Quad[second];
  if (highest - lowest > 2 * reach + 1) return false;
  for (int apart = lowest; apart <= highest; ++apart) {
    if (std::min(std::abs(apart), quads - std::abs(apart)) > reach) return false;
  }
  return true;
}

// `fans` is none when the grid's blocks settle every near pair of
// `near_reach` (then `places` are a regular grid's): pairs that share a
// point are near pairs.
std::optional<Crossings> FindCrossingsOfShape(const Shape& shape, const Fans* fans,
                                             const std::optional<GridPlaces>& places, int near_reach = 0) {
  const std::size_t points = shape.PointCount();
  const bool near_settled = fans == nullptr;
  // With the blocks settled every point's pairs are, as though its fan were embedded.
  std::vector<std::uint8_t> embedded(points, near_settled ? 1 : 0);
  if (!near_settled) {
    for (std::uint32_t p = 0; p < points; ++p) {
      embedded[p] = fans->Start[p] != fans->Start[p + 1] && FanIsEmbedded(shape, *fans, p);
    }
  }
  CollinearCache collinear(shape, embedded);
  CrossingTally tally(shape.Triangles.size());
  const auto test = [&](std::uint32_t t, std::uint32_t u) {
    if (collinear(t) || collinear(u)) return;
    if (PairCrosses(shape, t, u)) tally.Add(t, u);
  };

  // Triangles that share a point: only round a point whose fan is not
  // embedded, and an edge's pair only when neither end's fan is.
  for (std::uint32_t p = 0; p < points && !near_settled; ++p) {
    if (embedded[p]) continue;
    const std::uint32_t begin = fans->Start[p], end = fans->Start[p + 1];
    for (std::uint32_t a = begin; a < end; ++a) {
      for (std::uint32_t b = a + 1; b < end; ++b) {
        const std::uint32_t t = fans->Corners[a] / 3, u = fans->Corners[b] / 3;
        const bool neighbours = b == a + 1 || (a == begin && b == end - 1);
        if (neighbours) {
          const std::uint32_t corner = b == a + 1 ? fans->Corners[b] : fans->Corners[a];
          const std::uint32_t q = shape.Triangles[corner / 3][Next(corner) % 3];
          if (embedded[q] || q < p) continue;
        }
        test(std::min(t, u), std::max(t, u));
      }
    }
  }
  // Triangles that share nothing: within a strip that turns once, only the
  // one such pair of each two neighbouring quads is left, unless settled
  // too (or a near pair the blocks settle); the pairs of different strips
  // whose boxes meet, found by the tree.
  std::vector<StripTurn> turns;
  std::vector<std::int32_t> turning_strip;  // per triangle: its strip where that turns once, or -1
  if (places) {
    const int quads = places->Cols - 1;
    turns.resize(static_cast<std::size_t>(places->Rows - 1));
    for (int strip = 0; strip + 1 < places->Rows; ++strip) {
      turns[strip] = TurnOfStrip(shape, *places, strip, StripLine(shape, *places, strip), !near_settled);
      if (turns[strip] != StripTurn::Once || near_settled) continue;
      for (int quad = 0; quad < quads; ++quad) {
        const std::int32_t t = places->HalfOf[2 * (static_cast<std::size_t>(strip) * quads + quad)];
        const std::int32_t u = places->HalfOf[2 * (static_cast<std::size_t>(strip) * quads + (quad + 1) % quads) + 1];
        if (t < 0 || u < 0 || ShareAPoint(shape.Triangles[t], shape.Triangles[u])) continue;
        test(std::min<std::uint32_t>(t, u), std::max<std::uint32_t>(t, u));
      }
    }
    turning_strip.resize(shape.Triangles.size(), -1);
    for (std::size_t t = 0; t < shape.Triangles.size(); ++t) {
      const std::int32_t strip = places->Strip[t];
      if (strip >= 0 && turns[strip] != StripTurn::None) turning_strip[t] = strip;
    }
  }
  if (near_settled && places->Cols - 1 <= ScannedQuads && places->Rows - 1 <= ScannedStrips) {
    ScanStrips(shape, *places, near_reach, turns, test);
    return tally.Result();
  }
  const StretchTree tree(shape, turning_strip);
  const auto settled = [&](std::uint32_t first, std::uint32_t first_end, std::uint32_t second, std::uint32_t second_end) {
    return near_settled && SettledOnGrid(*places, near_reach, first, first_end, second, second_end);
  };
  tree.ForEachMeetingPair(settled, [&](std::uint32_t t, std::uint32_t u) {
    if (!turning_strip.empty() && turning_strip[t] >= 0 && turning_strip[t] == turning_strip[u]) return;
    if (near_settled ? settled(t, t + 1, u, u + 1) : ShareAPoint(shape.Triangles[t], shape.Triangles[u])) return;
    test(t, u);
  });
  return tally.Result();
}

}  // namespace

std::optional<Crossings> FindCrossingsGenerically(const SurfaceMesh& mesh) {
  const std::optional<CgalMesh> cgal = ToCgalMesh(mesh);
  if (!cgal) return std::nullopt;
  using FacePair = std::pair<CgalMesh::Face_index, CgalMesh::Face_index>;
  CrossingTally tally(mesh.TriangleCount());
  // A triangle with its corners on one line comes as a pair with itself: it
  // crosses nothing, and the mesh has already left out those without area.
  CGAL::Polygon_mesh_processing::self_intersections(
      *cgal, boost::make_function_output_iterator([&](const FacePair& pair) {
        if (pair.first == pair.second) return;
        tally.Add(pair.first.idx(), pair.second.idx());
      }));
  return tally.Result();
}

std::optional<Crossings> FindCrossings(const SurfaceMesh& mesh) {
  Shape shape{mesh.Points, std::vector<TriangleCorners>(mesh.TriangleCount())};
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    for (int k = 0; k < 3; ++k) shape.Triangles[t][k] = mesh.Vertices[mesh.Triangles[3 * t + k]].Point;
  }
  if (const std::optional<RegularGrid> grid = FindRegularGrid(mesh, shape)) {
    if (const int reach = NearReach(shape, *grid); reach > 0) {
      return FindCrossingsOfShape(shape, nullptr, RegularPlaces(*grid), reach);
    }
    const Fans fans = RegularFans(*grid);
    return FindCrossingsOfShape(shape, &fans, RegularPlaces(*grid));
  }
  const std::optional<Fans> fans = OrderFans(shape);
  if (!fans) return FindCrossingsGenerically(mesh);
  return FindCrossingsOfShape(shape, &*fans, FindGridPlaces(mesh));
}
