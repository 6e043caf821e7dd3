// The generator's constants, the working values of the row being filled and
// the meridian-point rule that turns a cross-section angle into a grid
// point: the round and the polygon cross-section both place their points by
// it.
#pragma once

#include <cstdint>

#include "uDbl3D.h"

// Extended-precision constants of the generator: 2π as the extended value
// nearest to it (not the double nearest), and the ring's outer bound.
inline constexpr long double TwoPi = 6.283185307179586477L;
inline constexpr long double OuterLimit = 0.9921875L;  // 127/128

// The working values of one row, set by Execute before each row's fill.
struct RowValues {
  std::int32_t RowIndex;
  std::int32_t RowCount;
  std::int32_t ColCount;
  double SweepAngle;
  double CentreRadial;
  double CentreHeight;
  double TubeRadius;
  long double SinSweep;  // sin and cos of SweepAngle, the same for every column
  long double CosSweep;
};

// The grid point of angle θ on the row's cross-section circle, from sin θ
// and cos θ. Each product is formed first and the sum after it, in extended
// precision; radial, height, x and y are rounded to double where they are
// stored, radial before it is multiplied.
inline Dbl3D MeridianPoint(const RowValues& row, long double sin_theta, long double cos_theta) {
  const double radial = static_cast<double>(sin_theta * row.TubeRadius + row.CentreRadial);
  const double height = static_cast<double>(cos_theta * row.TubeRadius + row.CentreHeight);
  return Dbl3D{static_cast<double>(row.SinSweep * radial), static_cast<double>(row.CosSweep * radial), height};
}
