// The ring generator: sizes the grid, sweeps the centre line row by row,
// fills each row with the round or polygonal cross-section and closes the
// surface in both directions.
#pragma once

#include <cstdint>

#include "uCSType.h"
#include "uSetupValues.h"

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

// Writes Filled, RowCount, ColCount and the used block of Points from
// `setup`; reads KeepMask for the polygon cross-section. Touches no other
// byte of the record, allocates nothing and has no error path. Arithmetic is
// 80-bit extended, rounded to double only where a value is stored, under the
// caller's floating-point settings.
void Execute(const SetupValues& setup, CSGrid grid);
