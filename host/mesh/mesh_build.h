// The surface as a triangle mesh, built from the grid the library returned.
//
// Rows run along the ring and columns around the tube; the last row repeats
// the first and the last column repeats the first, so the grid closes in
// both directions. The mesh keeps that closure: points are welded by their
// float coordinates, so the seam column and the closing row share vertices
// with the points they copy, and the coincident points of a collapsed
// polygon side become one vertex. Each grid quad gives two triangles; a
// triangle left with a repeated vertex has zero area and is dropped, which
// opens nothing because its edges are shared by the welded neighbours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/grid_record.h"

// How normals behave around the tube.
enum class TubeShading {
  Smooth,        // round tube: one normal per point, shading runs on around the tube
  SharpCorners,  // polygon tube: separate normals on either side of each polygon corner
};

using Float3 = std::array<float, 3>;

struct MeshVertex {
  std::uint32_t Point;   // index into SurfaceMesh::Points
  std::uint32_t Normal;  // index into SurfaceMesh::Normals
  float U;               // texture coordinate along the ring: row / (RowCount - 1)
  float V;               // texture coordinate around the tube: column / (ColCount - 1)
};

struct SurfaceMesh {
  int RowCount = 0;  // the grid the mesh was built from: the library's, or the smoothed one
  int ColCount = 0;
  int Smooth = 1;    // the library's grid filled in this many times over (1: its points alone; see smooth_grid.h)
  std::vector<Float3> Points;          // distinct surface points, as floats
  std::vector<Float3> Normals;         // distinct unit outward normals
  std::vector<MeshVertex> Vertices;    // distinct (point, normal, texture coordinates)
  std::vector<std::uint32_t> Triangles;  // three indices into Vertices each, counter-clockwise seen from outside
  std::array<double, 3> BoundsMin{};   // over every grid point (of the smoothed grid, if smoothed), in doubles
  std::array<double, 3> BoundsMax{};
  std::size_t DroppedTriangles = 0;    // zero-area triangles left out
  bool Flipped = false;                // the grid's own order enclosed a negative volume and was reversed
  bool Closed = false;                 // every edge between points belongs to exactly two triangles, once each way

  std::size_t TriangleCount() const { return Triangles.size() / 3; }
};

// Builds the mesh of the used block of `grid`. Throws HostError when the grid
// counts are outside 2 to MEROVANE_GRID_MAX. A grid whose triangles all have
// zero area gives a mesh without triangles.
SurfaceMesh BuildSurfaceMesh(const GridRecord& grid, TubeShading shading);

// How many times over a surface may be smoothed.
inline constexpr int MaxSmooth = 8;

// The mesh of the surface through every point of `grid` with `smooth` - 1
// new points between neighbours (mesh/smooth_grid.h), built as above from
// the smoothed grid: RowCount and ColCount are the smoothed grid's, and the
// library's point (i, j) is the smoothed grid's (i * smooth, j * smooth).
// `smooth` 1 is BuildSurfaceMesh(grid, shading). Throws HostError when
// `smooth` is outside 1 to MaxSmooth, or for the grid counts as above.
SurfaceMesh BuildSurfaceMesh(const GridRecord& grid, TubeShading shading, int smooth);

// Which attributes a file format carries; vertices that differ only in an
// attribute left out are merged.
enum class NormalKind {
  None,
  Vertex,  // the mesh's vertex normals
  Facet,   // each triangle's own normal on its three corners, none shared (STL)
};
struct VertexAttributes {
  NormalKind Normals = NormalKind::Vertex;
  bool TexCoords = true;
};

// A mesh in the flat arrays that file writers and renderers take.
struct FlatMesh {
  std::vector<float> Positions;  // x, y, z per vertex
  std::vector<float> Normals;    // x, y, z per vertex, empty without normals
  std::vector<float> TexCoords;  // u, v per vertex, empty without texture coordinates
  std::vector<std::uint32_t> Indices;  // three per triangle

  std::size_t VertexCount() const { return Positions.size() / 3; }
};

// The mesh with one vertex per distinct combination of the attributes asked
// for: without normals and texture coordinates, one vertex per surface point
// (what printing formats need); with facet normals, three per triangle.
FlatMesh FlattenMesh(const SurfaceMesh& mesh, VertexAttributes attributes);
// The same from a mesh no longer needed: with vertex normals and texture
// coordinates the mesh's own triangles are the indices, taken over instead
// of copied.
FlatMesh FlattenMesh(SurfaceMesh&& mesh, VertexAttributes attributes);
