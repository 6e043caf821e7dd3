// Drawing the surface into a cairo context: the projection, the lighting and
// the painter's order shared by the pictures and the gallery.
#pragma once

#include <cairo.h>

#include "mesh/mesh_build.h"

struct PictureBox {
  double X, Y, Width, Height;  // in the context's user units
};

enum class FaceFill {
  Gouraud,  // colours blended across each triangle (raster output, drawn without anti-aliasing)
  Flat,     // one colour per triangle, edges overdrawn to hide seams (vector output)
};

// Draws `mesh` scaled to fit `box`, keeping its proportions. Triangles are
// painted far to near; on a closed surface those facing away are skipped.
// With `grid_lines` each triangle's grid-row and grid-column edges are
// stroked right after it, so nearer faces cover the lines behind them.
void DrawSurface(cairo_t* cr, const SurfaceMesh& mesh, const PictureBox& box, FaceFill fill, bool grid_lines,
                 double line_width);
