// A point of the grid: three IEEE 754 doubles x, y, z (z vertical), 24 bytes
// with no gaps, as the host stores them.
#pragma once

struct Dbl3D {
  double x;
  double y;
  double z;
};
static_assert(sizeof(Dbl3D) == 24, "a grid point is three doubles without padding");
