// Where the tube runs into itself: pairs of the mesh's triangles that cross
// or touch other than along the edge or at the point they share, found with
// CGAL's exact predicates, so that the same mesh gives the same count on
// every run and machine. CGAL's headers are heavy: this is the only file
// that includes them.
#pragma once

#include <cstddef>
#include <optional>

#include "mesh/mesh_build.h"

struct Crossings {
  std::size_t Pairs = 0;      // intersecting triangle pairs
  std::size_t Triangles = 0;  // distinct triangles in those pairs
};

// The intersecting triangle pairs of `mesh`, triangles that share a welded
// point or an edge counting only where they meet elsewhere too. None when
// the triangles do not make a surface CGAL can walk (an edge used by more
// than two of them, or twice the same way): then there is no count.
std::optional<Crossings> FindCrossings(const SurfaceMesh& mesh);

// The same answer from CGAL's generic check over every triangle's box, which
// knows nothing of the shape: FindCrossings' reference, and its road for a
// mesh that is not one closed surface of discs round every point.
std::optional<Crossings> FindCrossingsGenerically(const SurfaceMesh& mesh);
