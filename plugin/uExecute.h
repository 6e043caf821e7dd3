// The ring generator: sizes the grid, sweeps the centre line row by row,
// fills each row with the round or polygonal cross-section and closes the
// surface in both directions.
#pragma once

#include <cstdint>

#include "uCSType.h"
#include "uSetupValues.h"

// Extended-precision constants of the generator.
inline constexpr long double TwoPi = 6.283185307179586477L;
inline constexpr long double OuterLimit = 0.9921875L;  // 127/128

// The working values fixed for one call.
struct RingValues {
  std::int32_t RowCount;
  std::int32_t ColCount;
  double WindRadius;  // radius of the small circle the centre line winds around
  double TubeRadius;  // radius of the round cross-section, circumradius of the polygon
  double RingRadius;  // distance from the axis to the small circle's centre
  double SweepStep;   // turn of the meridian plane from one row to the next
  double WindStep;    // turn of the centre-line point around the small circle per row
};

// Grid size from AspectRate and the ring's radii and row steps.
RingValues RingValuesFor(const SetupValues& setup);

// Sine and cosine of each column's TubeAngle, j · 2π / (ColCount - 1).
struct ColumnAngles {
  long double Sin[32];
  long double Cos[32];
};

// The working values of the row being filled, as CSColumnsSet reads them.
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
  const ColumnAngles* Columns;  // the round cross-section's column angles
};

// Writes Filled, RowCount, ColCount and the used block of Points from
// `setup`; reads KeepMask for the polygon cross-section. Touches no other
// byte of the record, allocates nothing and has no error path. Arithmetic is
// 80-bit extended, rounded to double only where a value is stored, under the
// caller's floating-point settings.
void Execute(const SetupValues& setup, CSGrid* grid);

// Fills columns 0 .. ColCount - 2 of row `row.RowIndex`: the round
// cross-section when Columns is 0, else the polygon one.
void CSColumnsSet(const SetupValues& setup, const RowValues& row, CSGrid* grid);

// The grid point of angle `theta` on the row's cross-section circle.
Dbl3D MeridianPoint(const RowValues& row, long double sin_theta, long double cos_theta);
