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
//
// Uses the tube's shape to leave most pairs out before any exact test: on
// a mesh laid out as the builder lays out a grid of distinct points, small
// blocks of quads that lie flat and one to one seen along an axis settle
// the pairs of quads near each other; otherwise a point whose triangles lie
// flat once round it settles the pairs that share it. A strip of quads (two
// neighbouring grid rows, by the corners' texture coordinates and the
// mesh's RowCount and ColCount) whose points turn once round a line inside
// it settles the pairs within it; a tree of boxes over stretches of rows
// leaves out pairs far apart.
// Each of these is proved with CGAL's exact predicates on the mesh's own
// points, so a mesh of any size or shape gets CGAL's generic answer; one
// that is not a closed surface of discs round every point is handed to it.
std::optional<Crossings> FindCrossings(const SurfaceMesh& mesh);

// The same answer from CGAL's generic check over every triangle's box, which
// knows nothing of the shape: FindCrossings' reference, and its road for a
// mesh that is not one closed surface of discs round every point.
std::optional<Crossings> FindCrossingsGenerically(const SurfaceMesh& mesh);
