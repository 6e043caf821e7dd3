/*
 * Finds a generation's shape facts from its settings, grid and mesh. Flatness is judged from the
 * mesh bounds alone. The crossing search runs only when the mesh is neither flat nor empty.
 */
#include "generation/shape_check.h"

#include <algorithm>
#include <cmath>

#include "mesh/self_intersection.h"

bool IsFlat(const SurfaceMesh& mesh) {
  // The tolerance scales with the shape. Bounds y 0..2, z 0..1, x ±1e-16 give size 2, and 1e-16 ≤
  // 2e-12, so the mesh is flat. All-zero bounds give 0 ≤ 0, which is flat too.
  const double size = std::max({mesh.BoundsMax[1] - mesh.BoundsMin[1], mesh.BoundsMax[2] - mesh.BoundsMin[2],
                                std::abs(mesh.BoundsMin[0]), std::abs(mesh.BoundsMax[0])});
  const double off_plane = std::max(std::abs(mesh.BoundsMin[0]), std::abs(mesh.BoundsMax[0]));
  return off_plane <= 1e-12 * size;
}

ShapeFacts FindShapeFacts(const Surface& surface) {
  ShapeFacts shape;
  shape.Knot = NameKnot(surface.Settings, surface.Grid.RowCount());
  shape.Flat = IsFlat(surface.Mesh);
  shape.NoArea = surface.Mesh.TriangleCount() == 0;
  // Skips the crossing search, leaving the crossing counts at their defaults.
  if (shape.Flat || shape.NoArea) return shape;
  if (const std::optional<Crossings> crossings = FindCrossings(surface.Mesh)) {
    shape.CrossingTrianglePairs = crossings->Pairs;
    shape.CrossingTriangles = crossings->Triangles;
  }
  return shape;
}
