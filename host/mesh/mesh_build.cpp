// BuildSurfaceMesh: the passes of mesh_passes.h in their order, and the last
// of them, the vertices.
#include "mesh/mesh_build.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/host_error.h"
#include "mesh/mesh_passes.h"
#include "mesh/smooth_grid.h"

namespace mesh_passes {

VertexList MakeVertices(const WeldedGrid& grid, const std::vector<Triangle>& triangle_list,
                        const SmoothingGroups& groups) {
  const int rows = grid.Rows, cols = grid.Cols;
  // Local views: their pointers stay in registers through the push_backs.
  const std::span<const Triangle> triangles = triangle_list;
  const std::span<const std::uint32_t> group_of_corner = groups.GroupOfCorner;
  // The vertices of each grid position are chained: first_vertex per
  // position, next_vertex per vertex. A position has one vertex per group
  // meeting there, rarely more than two.
  const std::size_t grid_size = grid.Values.size();
  std::vector<std::uint32_t> first_vertex(grid_size, UINT32_MAX), next_vertex;
  next_vertex.reserve(grid_size + grid_size / 4);
  VertexList list;
  list.Vertices.reserve(grid_size + grid_size / 4);
  list.Triangles.reserve(triangles.size() * 3);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const GridCorner& corner = triangles[t].Corners[k];
      const std::uint32_t group = group_of_corner[3 * t + k];
      const std::size_t position = static_cast<std::size_t>(corner.Row) * cols + corner.Col;
      std::uint32_t vertex = first_vertex[position];
      while (vertex != UINT32_MAX && list.Vertices[vertex].Normal != group) vertex = next_vertex[vertex];
      if (vertex == UINT32_MAX) {
        vertex = static_cast<std::uint32_t>(list.Vertices.size());
        list.Vertices.push_back({triangles[t].Points[k], group, static_cast<float>(corner.Row) / (rows - 1),
                                 static_cast<float>(corner.Col) / (cols - 1)});
        next_vertex.push_back(first_vertex[position]);
        first_vertex[position] = vertex;
      }
      list.Triangles.push_back(vertex);
    }
  }
  return list;
}

namespace {

void CheckGridCounts(int rows, int cols) {
  if (rows < 2 || cols < 2 || rows > MEROVANE_GRID_MAX || cols > MEROVANE_GRID_MAX) {
    throw HostError("the library returned a grid of " + std::to_string(rows) + " x " + std::to_string(cols) +
                    " points; each count must lie between 2 and " + std::to_string(MEROVANE_GRID_MAX));
  }
}

// The library's rows filled in around the tube `smooth` times over (2 or
// more; a polygon tube's sides kept flat), the grid counts checked first.
RingRows FilledRing(const GridRecord& record, TubeShading shading, int smooth) {
  CheckGridCounts(record.RowCount(), record.ColCount());
  return FillAroundTube(record, smooth, shading == TubeShading::SharpCorners);
}

// The whole smoothed grid made from `ring` and welded.
WeldedGrid WeldSmoothed(const RingRows& ring) {
  SmoothedGrid smoothed = WholeGrid(ring);
  return WeldValues(smoothed.Rows, smoothed.Cols, std::move(smoothed.Values));
}

SurfaceMesh Assembled(WeldedGrid& grid, std::vector<Float3> normals, VertexList vertices, std::size_t dropped,
                      bool flipped, bool closed) {
  SurfaceMesh mesh;
  mesh.RowCount = grid.Rows;
  mesh.ColCount = grid.Cols;
  mesh.Points = std::move(grid.Points);
  mesh.Normals = std::move(normals);
  mesh.Vertices = std::move(vertices.Vertices);
  mesh.Triangles = std::move(vertices.Triangles);
  mesh.BoundsMin = grid.BoundsMin;
  mesh.BoundsMax = grid.BoundsMax;
  mesh.DroppedTriangles = dropped;
  mesh.Flipped = flipped;
  mesh.Closed = closed;
  return mesh;
}

SurfaceMesh GeneralPasses(WeldedGrid& grid, TubeShading shading) {
  GridTriangles faces = MakeTriangles(grid);
  const bool flipped = OrientOutward(grid, faces.Triangles);
  const Closure closure = FindEdges(grid, faces.Triangles, shading == TubeShading::SharpCorners);
  const SmoothingGroups groups = GroupCorners(grid, faces.Triangles, closure.Edges, shading);
  std::vector<Float3> normals = ComputeNormals(grid, faces.Triangles, groups, flipped);
  VertexList vertices = MakeVertices(grid, faces.Triangles, groups);
  return Assembled(grid, std::move(normals), std::move(vertices), faces.Dropped, flipped, closure.Closed);
}

}  // namespace

SurfaceMesh BuildWithGeneralPasses(const GridRecord& record, TubeShading shading) {
  CheckGridCounts(record.RowCount(), record.ColCount());
  WeldedGrid grid = WeldPoints(record);
  return GeneralPasses(grid, shading);
}

SurfaceMesh BuildWithGeneralPasses(const GridRecord& record, TubeShading shading, int smooth) {
  if (smooth == 1) return BuildWithGeneralPasses(record, shading);
  WeldedGrid grid = WeldSmoothed(FilledRing(record, shading, smooth));
  SurfaceMesh mesh = GeneralPasses(grid, shading);
  mesh.Smooth = smooth;
  return mesh;
}

}  // namespace mesh_passes

namespace {

// A grid shaded Smooth first tries the regular grid's one sweep, `make_row`
// giving its rows; otherwise, or when the grid is not regular, `weld` makes
// the whole grid and welds it for the usual passes.
template <typename Weld>
SurfaceMesh BuiltMesh(int rows, int cols, TubeShading shading, const mesh_passes::RowMaker& make_row, Weld&& weld) {
  using namespace mesh_passes;
  if (shading == TubeShading::Smooth) {
    if (std::optional<SweptGrid> swept = SweepRegularGrid(rows, cols, make_row)) {
      // No triangle dropped, and the surface closed: see mesh_regular.cpp.
      VertexList vertices = RegularVertices(swept->Grid, swept->Flipped);
      return Assembled(swept->Grid, std::move(swept->Normals), std::move(vertices), 0, swept->Flipped, true);
    }
  }
  WeldedGrid grid = weld();
  return GeneralPasses(grid, shading);
}

}  // namespace

SurfaceMesh BuildSurfaceMesh(const GridRecord& record, TubeShading shading) {
  using namespace mesh_passes;
  CheckGridCounts(record.RowCount(), record.ColCount());
  const int cols = record.ColCount();
  const auto row_of_record = [&record, cols](int row, Double3* room) -> const Double3* {
    std::memcpy(room->data(), record.data() + MEROVANE_POINT_OFFSET(row, 0),
                static_cast<std::size_t>(cols) * MEROVANE_POINT_SIZE);
    return room;
  };
  return BuiltMesh(record.RowCount(), cols, shading, row_of_record, [&record] { return WeldPoints(record); });
}

SurfaceMesh BuildSurfaceMesh(const GridRecord& record, TubeShading shading, int smooth) {
  using namespace mesh_passes;
  if (smooth < 1 || smooth > MaxSmooth) {
    throw HostError("cannot smooth the surface " + std::to_string(smooth) + " times over: from 1 to " +
                    std::to_string(MaxSmooth));
  }
  if (smooth == 1) return BuildSurfaceMesh(record, shading);
  // Each row made as the sweep comes to it: the whole smoothed grid is made
  // only for the usual passes, from the same rows filled in around the tube.
  const RingRows ring = FilledRing(record, shading, smooth);
  const auto smoothed_row = [&ring](int row, Double3* room) { return SmoothedRow(ring, row, room); };
  SurfaceMesh mesh = BuiltMesh(ring.Rows(), ring.Cols, shading, smoothed_row,
                               [&ring] { return WeldSmoothed(ring); });
  mesh.Smooth = smooth;
  return mesh;
}
