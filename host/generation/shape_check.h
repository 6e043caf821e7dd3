// The shape facts of a generation (diagnostics/shape_facts.h) found from its
// settings, its grid and its mesh.
#pragma once

#include "diagnostics/shape_facts.h"
#include "generation/surface.h"

// Whether every grid point lies in the plane x = 0, as when the ring never
// turns about the axis. Exactly 0 there; a turn count that the rows alias to
// none leaves rounding dust of the order of 1e-16, taken as 0 too.
bool IsFlat(const SurfaceMesh& mesh);

// The knot, flatness and, unless flat, the count of crossing triangle pairs
// (CGAL's exact predicates, on the pairs the tube's shape leaves open).
ShapeFacts FindShapeFacts(const Surface& surface);
