// A real size for the model: `--size 60mm` scales it so that its largest
// extent is that long. Printing formats hold millimetres, glTF (and OBJ,
// which is read like it) metres. Without `--size` a mesh file gets the
// default printing size; `--size grid` keeps the grid's own units in every
// format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mesh/mesh_build.h"

struct ModelSize {
  double Millimetres = 0;  // the largest extent asked for
  std::string Text;        // as it is recorded and shown: "60mm", "2.5cm", "1in"
  bool ByDefault = false;  // not asked for: the default printing size
};

// The size a mesh file gets when none is asked for: a slicer takes a model
// of a few grid units for a speck of a few millimetres, with nothing to print.
ModelSize DefaultModelSize();

// The unit a format's coordinates are in when a size is given.
enum class LengthUnit { Millimetre, Metre };

// Reads a length with its unit: digits with an optional "." fraction, then
// "mm", "cm" or "in", nothing else ("60mm", "2.5cm", "1in"). The number is
// read the same in every locale. Throws HostError naming the text and the
// accepted forms for anything else, zero included.
ModelSize ParseModelSize(std::string_view text);

// What the option `--size` asks for: DefaultModelSize when it is not given,
// none (the grid's own units) for "grid", else ParseModelSize's length.
std::optional<ModelSize> ChosenModelSize(const std::optional<std::string>& option);

// How a message names `size`: "--size 2.5cm", or "the default size 60mm".
std::string SizeWords(const ModelSize& size);

// The largest of the grid's x, y and z extents, in grid units.
double LargestExtent(const SurfaceMesh& mesh);

// The factor from grid units to `unit` for `size`: 1 without a size. Throws
// HostError when the surface has no extent to scale.
double ScaleFactor(const SurfaceMesh& mesh, const std::optional<ModelSize>& size, LengthUnit unit);

// `mesh` with its points and bounds multiplied by `factor` (normals, which
// a uniform scale leaves alone, and indices as they are).
SurfaceMesh ScaledMesh(const SurfaceMesh& mesh, double factor);

// The summary's words for the size: "60 mm largest extent (x 60 mm, y 51.4
// mm, z 14.2 mm)", followed by ", the default printing size" when it was
// not asked for; or the grid's units without one.
std::string SizeSummary(const SurfaceMesh& mesh, const std::optional<ModelSize>& size);
