// Sines and cosines of the generator's angles, kept across calls. Each angle
// depends on a few settings only: a column's TubeAngle on the grid width, a
// row's sweep and winding angles on the two angle steps and the row count, a
// polygon vertex's angle on the side count, the twist and the row count. So
// the latest few tables of each kind are kept, each under those values and
// the floating-point control settings it was computed under, and a later
// call with the same ones reads them back instead of calling sincosl again.
// A call under other control settings (precision, rounding) computes its
// own.
//
// Every function here fills the caller's table with exactly the bits that
// sinl and cosl give for each angle under the caller's control settings,
// takes no lock and allocates nothing; any number of threads may call them
// at once.
#pragma once

#include <cstdint>

inline constexpr int ColumnAnglesMax = 32;  // ColCount - 1 of the widest grid
inline constexpr int RowAnglesMax = 128;    // RowCount - 1 of the tallest grid
inline constexpr int VertexAnglesMax = 9;   // vertices of a row's polygon: 8 sides, and vertex 0 again one turn on

// sin and cos of one angle.
struct SineCosine {
  long double Sin;
  long double Cos;
};

// Column j's TubeAngle, j · 2π / (ColCount - 1), for j < ColCount - 1.
struct ColumnAngles {
  SineCosine Columns[ColumnAnglesMax];
};

// Fills columns 0 .. col_count - 2 of `angles` (col_count 9, 17 or 33).
void ColumnAnglesFor(std::int32_t col_count, ColumnAngles& angles);

// Row i's sweep angle i · SweepStep and winding angle i · WindStep, each
// rounded to double before its sine is taken.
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
// RowAnglesMax + 1).
void RowAnglesFor(double sweep_step, double wind_step, std::int32_t row_count, RowAngles& angles);

// The polygon's vertex angles: on row i, vertex v (0 .. sides) lies at
// (v / sides + t) · 2π rounded to double, with the twist offset
// t = (i · twist, wrapping in 32 bits) / (RowCount - 1) in turns. Vertex
// `sides` closes the last side: vertex 0 one turn on, computed the same way.
struct VertexAngles {
  SineCosine Vertices[RowAnglesMax * VertexAnglesMax];  // row i's vertex v at i · (sides + 1) + v
};

// Row i's vertices 0 .. sides in `angles`.
inline const SineCosine* VertexRow(const VertexAngles& angles, std::int32_t sides, std::int32_t row) {
  return angles.Vertices + row * (sides + 1);
}

// Fills the vertices of rows 0 .. row_count - 2 of `angles` (sides 3 to
// VertexAnglesMax - 1, row_count from 2 to RowAnglesMax + 1).
void VertexAnglesFor(std::int32_t sides, std::int32_t twist, std::int32_t row_count, VertexAngles& angles);
