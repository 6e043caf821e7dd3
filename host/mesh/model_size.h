// A real size for the model: `--size 60mm` scales it so that its largest
// extent is that long. Printing formats hold millimetres, glTF (and OBJ,
// which is read like it) metres; without a size every format holds the
// grid's own units.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mesh/mesh_build.h"

struct ModelSize {
  double Millimetres = 0;  // the largest extent asked for
  std::string Text;        // as it is recorded and shown: "60mm", "2.5cm", "1in"
};

// The unit a format's coordinates are in when a size is given.
enum class LengthUnit { Millimetre, Metre };

// Reads a length with its unit: digits with an optional "." fraction, then
// "mm", "cm" or "in", nothing else ("60mm", "2.5cm", "1in"). The number is
// read the same in every locale. Throws HostError naming the text and the
// accepted forms for anything else, zero included.
ModelSize ParseModelSize(std::string_view text);

// The largest of the grid's x, y and z extents, in grid units.
double LargestExtent(const SurfaceMesh& mesh);

// The factor from grid units to `unit` for `size`: 1 without a size. Throws
// HostError when the surface has no extent to scale.
double ScaleFactor(const SurfaceMesh& mesh, const std::optional<ModelSize>& size, LengthUnit unit);

// `mesh` with its points and bounds multiplied by `factor` (normals, which
// a uniform scale leaves alone, and indices as they are).
SurfaceMesh ScaledMesh(const SurfaceMesh& mesh, double factor);

// The summary's words for the size: "60 mm largest extent (x 60 mm, y 51.4
// mm, z 14.2 mm)", or the grid's units without one.
std::string SizeSummary(const SurfaceMesh& mesh, const std::optional<ModelSize>& size);
