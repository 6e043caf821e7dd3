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

// Vertex v of the row's polygon: the meridian point at the angle
// (v / sides + twist turns) · 2π, stored as a double.
Dbl3D Vertex(const RowValues& row, std::int32_t v, std::int32_t sides, long double twist_turns) {
  const double theta = static_cast<double>((static_cast<long double>(v) / sides + twist_turns) * TwoPi);
  return MeridianPoint(row, sinl(theta), cosl(theta));
}

double Between(double a, double b, std::int32_t s, std::int32_t m) {
  return static_cast<double>((static_cast<long double>(m - s) * a + static_cast<long double>(s) * b) / m);
}

}  // namespace

void PolygonColumnsSet(const SetupValues& setup, const RowValues& row, CSGrid* grid) {
  const std::int32_t sides = setup.Columns;
  if (sides <= 0) return;  // no side, nothing written
  const int k = static_cast<int>(std::lround(std::log2(static_cast<float>(row.ColCount))));
  const std::int32_t* split = SideSplitTable[k - SideSplitMinExponent][sides - MinSides];

  // Twist offset in turns: the product wraps in 32 bits, the division is real.
  const std::int32_t twist_product =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(row.RowIndex) * static_cast<std::uint32_t>(setup.Twist));
  const long double twist_turns = static_cast<long double>(twist_product) / (row.RowCount - 1);

  std::int32_t j = 0;  // runs on across the sides
  Dbl3D start = Vertex(row, 0, sides, twist_turns);
  for (std::int32_t c = 0; c < sides; ++c) {
    // Side c's end vertex is computed exactly as side c + 1's start.
    const Dbl3D end = Vertex(row, c + 1, sides, twist_turns);
    const std::int32_t m = split[c];
    for (std::int32_t s = 0; s < m; ++s, ++j) {
      if (KeepMaskSet(grid, row.RowIndex, j)) continue;
      if (setup.Crystallized) {
        WritePoint(grid, row.RowIndex, j, start);
      } else {
        WritePoint(grid, row.RowIndex, j,
                   Dbl3D{Between(start.x, end.x, s, m), Between(start.y, end.y, s, m), Between(start.z, end.z, s, m)});
      }
    }
    start = end;
  }
}
