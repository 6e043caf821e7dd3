#include "uPolygon.h"

#include <cmath>

const std::int32_t SideSplitTable[SideSplitMaxExponent - SideSplitMinExponent + 1][MaxSides - MinSides + 1]
                                 [MaxSides] = {
    {
        // k = 3: ColCount 9
        {2, 4, 2},
        {2, 2, 2, 2},
        {2, 1, 2, 1, 2},
        {1, 2, 1, 1, 2, 1},
        {1, 1, 1, 2, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1},
    },
    {
        // k = 4: ColCount 17
        {6, 4, 6},
        {4, 4, 4, 4},
        {4, 2, 4, 2, 4},
        {2, 4, 2, 2, 4, 2},
        {2, 2, 2, 4, 2, 2, 2},
        {2, 2, 2, 2, 2, 2, 2, 2},
    },
    {
        // k = 5: ColCount 33
        {12, 8, 12},
        {8, 8, 8, 8},
        {8, 4, 8, 4, 8},
        {4, 8, 4, 4, 8, 4},
        {4, 4, 4, 8, 4, 4, 4},
        {4, 4, 4, 4, 4, 4, 4, 4},
    },
};

namespace {

// Coordinate s of the m points from a (included) towards b (excluded).
double Between(double a, double b, std::int32_t s, std::int32_t m) {
  return static_cast<double>((static_cast<long double>(m - s) * a + static_cast<long double>(s) * b) / m);
}

}  // namespace

void PolygonValuesFor(const SetupValues& setup, std::int32_t row_count, std::int32_t col_count,
                      PolygonValues& polygon) {
  polygon.Sides = setup.Columns;
  polygon.Crystallized = setup.Crystallized;
  polygon.Split = nullptr;
  if (polygon.Sides <= 0) return;  // no side, nothing written
  // The grid-width exponent as log2 of the width in single precision, rounded.
  const int k = static_cast<int>(std::lround(std::log2(static_cast<float>(col_count))));
  polygon.Split = SideSplitTable[k - SideSplitMinExponent][polygon.Sides - MinSides];
  VertexAnglesFor(polygon.Sides, setup.Twist, row_count, polygon.Angles);
}

void PolygonColumnsSet(const PolygonValues& polygon, const RowValues& row, CSGrid grid) {
  const std::int32_t sides = polygon.Sides;
  if (sides <= 0) return;  // no side, nothing written
  const SineCosine* vertex = VertexRow(polygon.Angles, sides, row.RowIndex);

  std::int32_t j = 0;  // runs on across the sides
  Dbl3D start = MeridianPoint(row, vertex[0].Sin, vertex[0].Cos);
  for (std::int32_t c = 0; c < sides; ++c) {
    // Side c's end vertex is side c + 1's start.
    const Dbl3D end = MeridianPoint(row, vertex[c + 1].Sin, vertex[c + 1].Cos);
    const std::int32_t m = polygon.Split[c];
    for (std::int32_t s = 0; s < m; ++s, ++j) {
      if (grid.KeepMaskSet(row.RowIndex, j)) continue;
      if (polygon.Crystallized) {
        grid.WritePoint(row.RowIndex, j, start);
      } else {
        grid.WritePoint(row.RowIndex, j,
                        Dbl3D{Between(start.x, end.x, s, m), Between(start.y, end.y, s, m),
                              Between(start.z, end.z, s, m)});
      }
    }
    start = end;
  }
}
