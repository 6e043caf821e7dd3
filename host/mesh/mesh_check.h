// What a mesh must be before it is written: every coordinate a finite
// 32-bit float, zero or normal (a subnormal float has too few digits left
// to place a point), and every triangle three distinct points. The mesh
// build gives that for any grid it can hold in floats; a grid beyond the
// floats' range (settings of astronomical radii), or a scale that takes the
// points past it or below it (--size), does not.
#pragma once

#include "mesh/mesh_build.h"

enum class MeshFault {
  None,
  NotFinite,        // a coordinate is infinite or not a number
  Subnormal,        // a coordinate is nonzero but below the smallest normal float
  CornersCoincide,  // a triangle has two corners at the same point
};

// The first fault of `mesh`, or None.
MeshFault FindMeshFault(const SurfaceMesh& mesh);

// The largest magnitude of the grid's coordinates, in its doubles: how far
// past the floats' range a mesh that is not finite reaches.
double LargestCoordinate(const SurfaceMesh& mesh);
