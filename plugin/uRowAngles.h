// Sines and cosines of the row angles: the sweep angle i · SweepStep and the
// winding angle i · WindStep of rows 0 .. RowCount - 2. They depend only on
// the two steps, the row count and the floating-point control settings, so
// the latest few sets are kept and a later call with the same settings reads
// them back instead of calling sincosl again.
#pragma once

#include <cstdint>

inline constexpr int RowAnglesMax = 128;  // RowCount - 1 of the tallest grid

struct RowAngle {
  long double SinSweep;
  long double CosSweep;
  long double SinWind;
  long double CosWind;
};

struct RowAngles {
  RowAngle Rows[RowAnglesMax];
};

// Fills rows 0 .. row_count - 2 of `angles` (row_count from 2 to
// RowAnglesMax + 1), bit for bit what sinl and cosl give for each stored row
// angle under the caller's floating-point control settings. Takes no lock
// and allocates nothing; any number of threads may call it at once.
void RowAnglesFor(double sweep_step, double wind_step, std::int32_t row_count, RowAngles& angles);
