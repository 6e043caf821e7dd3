// The passes BuildSurfaceMesh runs, in this order, and the plain records
// they hand on; internal to the mesh build. Each pass reads the records of
// the passes before it and makes its own; only OrientOutward changes one
// in place, the triangles it turns round.
//
//   WeldPoints      grid record      -> WeldedGrid      (mesh_weld.cpp)
//   MakeTriangles   WeldedGrid       -> GridTriangles   (mesh_triangles.cpp)
//   OrientOutward   triangles        -> the same, outward; whether it turned them
//   FindEdges       triangles        -> Closure
//   GroupCorners    triangles, edges -> SmoothingGroups (mesh_normals.cpp)
//   ComputeNormals  groups           -> one normal per group
//   MakeVertices    groups           -> VertexList      (mesh_build.cpp)
//
// A Regular grid shaded Smooth takes a shorter road, the same records made
// from the grid's rows and columns:
//
//   SweepRegularGrid  rows -> WeldedGrid, one normal per point, whether to
//                             turn the triangles round   (mesh_sweep.cpp)
//   RegularVertices   WeldedGrid -> VertexList           (mesh_regular.cpp)
//
// Counts fit the grid record (at most MEROVANE_GRID_MAX squared points), so
// every index is 32 bits.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/grid_record.h"
#include "mesh/distinct_keys.h"
#include "mesh/unset_vector.h"
#include "mesh/mesh_build.h"
#include "mesh/vector3.h"

namespace mesh_passes {

struct GridCorner {
  int Row, Col;
};

// The grid read once, and its points welded.
struct WeldedGrid {
  int Rows = 0, Cols = 0;
  GridValues Values;                   // each grid point as the library wrote it, at Index(row, col)
  UnsetVector<std::uint32_t> PointOf;  // each grid point's welded point (into Points), at Index(row, col)
  std::vector<Float3> Points;          // the distinct points as floats, in the grid order of their first use
  std::array<double, 3> BoundsMin{}, BoundsMax{};  // over every grid point, in doubles
  // The usual grid: distinct points but for the seam column and the closing
  // row, each ring at least three points round. Then no triangle has a
  // repeated point, every edge joins the same two grid neighbours on the
  // torus and so belongs to two triangles, once each way, and each point's
  // quads are its four grid neighbours.
  bool Regular = false;

  std::size_t Index(int row, int col) const { return static_cast<std::size_t>(row) * Cols + col; }
  std::size_t Index(const GridCorner& corner) const { return Index(corner.Row, corner.Col); }
  const Double3& At(int row, int col) const { return Values[Index(row, col)]; }
  const Double3& At(const GridCorner& corner) const { return Values[Index(corner)]; }
};

struct Triangle {
  std::array<GridCorner, 3> Corners;
  std::array<std::uint32_t, 3> Points;  // welded point of each corner
  std::uint32_t Quad;                   // row * (Cols - 1) + column of the grid quad it halves
};

struct GridTriangles {
  std::vector<Triangle> Triangles;  // those with three distinct points, the halves of a quad side by side
  std::size_t Dropped = 0;          // those left out for a repeated point
};

// How the triangles use one edge between two welded points.
struct EdgeUses {
  std::uint32_t Forward = 0, Backward = 0;  // uses from the lower point, and towards it
  std::uint32_t First = 0, Second = 0;      // the first two uses: 3 * triangle + side
};

struct Closure {
  std::vector<EdgeUses> Edges;  // each edge once, grouped by its lower point; empty when not gathered
  bool Closed = false;          // every edge used once each way, and there are triangles
};

struct SmoothingGroups {
  std::vector<std::uint32_t> GroupOfCorner;  // at 3 * triangle + k: the group, later the normal, of corner k
  std::size_t Count = 0;                     // groups numbered 0 to Count - 1
};

struct VertexList {
  std::vector<MeshVertex> Vertices;
  std::vector<std::uint32_t> Triangles;  // three indices into Vertices each
};

// Weld: reads the grid of `record` (counts already checked) into doubles and
// welds its points by their float coordinates, -0 as +0. The seam column, the
// closing row and the repeats of a collapsed polygon side become the points
// they copy. Also the bounds and whether the grid is Regular.
WeldedGrid WeldPoints(const GridRecord& record);
// The same for a grid already read, `rows` by `cols` points row by row (a
// smoothed grid, which may be larger than a record holds).
WeldedGrid WeldValues(int rows, int cols, GridValues values);

// A float's bits, with -0 taken as +0 so that the two zeros weld. On the
// bits, without a branch: a zero is a float with no bit set but the sign.
inline std::uint32_t WeldBits(float value) {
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

// The weld a row at a time, for a pass that makes the grid's rows as it
// goes: Add each of the `rows` rows of `cols` points in order, then Finish
// with the grid's values (or none, when the pass keeps no whole grid).
class RowWelder {
 public:
  RowWelder(int rows, int cols);
  void Add(const Double3* row);
  WeldedGrid Finish(GridValues values) &&;

 private:
  struct RowKey {
    Float3 Rounded;
    std::size_t Slot;
  };
  int rows_, cols_, row_ = 0;
  UnsetVector<std::uint32_t> point_of_;        // every position written in grid order
  DistinctKeys<Float3, WeldLikeness> points_;  // the welded points, by number
  std::vector<RowKey> row_keys_;               // the row's keys and their slots in the table
  std::array<double, 3> min_{INFINITY, INFINITY, INFINITY}, max_{-INFINITY, -INFINITY, -INFINITY};
};

// Triangles: two per grid quad, with corners a (i, j), b (i + 1, j),
// c (i + 1, j + 1), d (i, j + 1) as a-b-c and a-c-d in the grid's own order;
// one with a repeated welded point has no area and is counted, not kept.
GridTriangles MakeTriangles(const WeldedGrid& grid);

// Orientation: turns every triangle round when, in the grid's own order,
// they enclose a negative volume (a setting that mirrors the sweep), so that
// they are counter-clockwise seen from outside. Returns whether it did.
bool OrientOutward(const WeldedGrid& grid, std::vector<Triangle>& triangles);

// Closure: each edge's uses, and whether the triangles close. A Regular
// grid is closed by its shape; its edges are gathered only when
// `edges_needed` (sharp corners join their smoothing groups across edges).
Closure FindEdges(const WeldedGrid& grid, const std::vector<Triangle>& triangles, bool edges_needed);

// Smoothing groups, one per normal to come. Smooth: one per welded point
// (the group is the point's number). SharpCorners: the corners of two
// triangles that meet at a point share a group when the edge between them is
// used by exactly those two and does not run along the ring through a
// polygon corner; groups numbered in corner order.
SmoothingGroups GroupCorners(const WeldedGrid& grid, const std::vector<Triangle>& triangles,
                             const std::vector<EdgeUses>& edges, TubeShading shading);

// Normals: for each group, the unit sum of the outward area normals of the
// grid quads its corners touch (each quad once); where that sum is zero,
// the unit normal of its first corner's triangle.
std::vector<Float3> ComputeNormals(const WeldedGrid& grid, const std::vector<Triangle>& triangles,
                                   const SmoothingGroups& groups, bool flipped);

// Vertices: one per smoothing group and grid position, first use first, so
// the seam column and the closing row get their own texture coordinates
// while sharing the point and, where smooth, the normal; each triangle's
// three vertices in its corners' order.
VertexList MakeVertices(const WeldedGrid& grid, const std::vector<Triangle>& triangles, const SmoothingGroups& groups);

// The regular grid's passes, for a Regular grid shaded Smooth: what
// OrientOutward, ComputeNormals and MakeVertices give there, without the
// triangle list (all two per quad) or the groups (the points).
//
// The weld, the orientation and the normals in one pass down the rows
// (mesh_sweep.cpp): `make_row(row, room)` gives row `row`'s `cols` points,
// made in `room` (`cols` points) or kept elsewhere, each row asked for
// once in order (and the last two once more before). The normals bit for
// bit ComputeNormals', the orientation OrientOutward's but where the volume
// is within rounding of zero; the grid's Values are left empty. None when
// the grid is not Regular or some point's quad normals sum to zero (the
// usual passes' fallback for that point needs the triangle list), or
// turned round, a normal has a coordinate of zero.
using RowMaker = std::function<const Double3*(int row, Double3* room)>;
struct SweptGrid {
  WeldedGrid Grid;
  std::vector<Float3> Normals;  // one per welded point
  bool Flipped = false;
};
std::optional<SweptGrid> SweepRegularGrid(int rows, int cols, const RowMaker& make_row);
VertexList RegularVertices(const WeldedGrid& grid, bool flipped);

// The mesh through the general passes alone, whatever the grid: what the
// regular grid's passes must equal.
SurfaceMesh BuildWithGeneralPasses(const GridRecord& record, TubeShading shading);
// The same for the grid smoothed `smooth` times over (1 to MaxSmooth).
SurfaceMesh BuildWithGeneralPasses(const GridRecord& record, TubeShading shading, int smooth);

}  // namespace mesh_passes
