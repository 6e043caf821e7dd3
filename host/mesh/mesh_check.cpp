/*
 * Checks a mesh's points and triangles against what writing requires, and measures how far its
 * double-precision bounds reach.
 */
#include "mesh/mesh_check.h"

#include <algorithm>
#include <cmath>

MeshFault FindMeshFault(const SurfaceMesh& mesh) {
  bool subnormal = false;
  for (const Float3& point : mesh.Points) {
    for (const float coordinate : point) {
      // A non-finite value returns at once, while a subnormal is reported only after every point
      // is scanned, so NotFinite wins wherever it occurs.
      if (!std::isfinite(coordinate)) return MeshFault::NotFinite;
      subnormal = subnormal || std::fpclassify(coordinate) == FP_SUBNORMAL;
    }
  }
  if (subnormal) return MeshFault::Subnormal;
  // Compared as numbers, so that -0 and +0 are one place.
  const auto at = [&](std::size_t corner) { return mesh.Points[mesh.Vertices[mesh.Triangles[corner]].Point]; };
  // A triangle faults when any two of its corners' points compare equal as floats.
  for (std::size_t t = 0; t + 2 < mesh.Triangles.size(); t += 3) {
    const Float3 a = at(t), b = at(t + 1), c = at(t + 2);
    if (a == b || b == c || c == a) return MeshFault::CornersCoincide;
  }
  return MeshFault::None;
}

// It starts at 0 and reads the double bounds, so the result stays finite even when the float
// points overflowed.
double LargestCoordinate(const SurfaceMesh& mesh) {
  double largest = 0;
  for (int axis = 0; axis < 3; ++axis) {
    largest = std::max({largest, std::abs(mesh.BoundsMin[axis]), std::abs(mesh.BoundsMax[axis])});
  }
  return largest;
}
