// The polygon cross-section: 3 to 8 sides sharing the row's columns by a
// fixed table, turned by the twist, with straight or collapsed sides.
#pragma once

#include <cstdint>

#include "record_rules.h"
#include "uAngleTables.h"
#include "uCSType.h"
#include "uRowValues.h"
#include "uSetupValues.h"

inline constexpr int SideSplitMinExponent = 3;  // ColCount 9
inline constexpr int SideSplitMaxExponent = 5;  // ColCount 33
inline constexpr int MinSides = settings::MinPolygonSides;
inline constexpr int MaxSides = settings::MaxPolygonSides;
static_assert(MaxSides + 1 <= VertexAnglesMax, "the vertex angle table holds every vertex");

// Grid columns per side, by grid-width exponent k (ColCount - 1 = 2^k, from
// k = 3), side count (from 3) and side index. Each row sums to 2^k and reads
// the same both ways; slots past the side count hold 0.
extern const std::int32_t SideSplitTable[SideSplitMaxExponent - SideSplitMinExponent + 1][MaxSides - MinSides + 1]
                                        [MaxSides];

// Whether a Columns value lays the polygon: 3 to 8 sides, and a negative
// count, which writes no side (the record rules' cross-section); 0 and the
// counts without a column split lay the round tube.
inline bool LaysPolygon(std::int32_t columns) {
  return settings::CrossSectionFor(columns).Kind != settings::CrossSectionKind::Round;
}

// The polygon's values fixed for one call.
struct PolygonValues {
  std::int32_t Sides;         // setup.Columns: 3 to 8, or negative (no side)
  const std::int32_t* Split;  // columns per side, the SideSplitTable row of this width and side count
  bool Crystallized;
  VertexAngles Angles;        // every row's vertex angles (when Sides > 0)
};

// Sets `polygon` from `setup` (with LaysPolygon(setup.Columns)) for a grid of
// `row_count` × `col_count` as stored in the record (33 × 33, 65 × 17 or
// 129 × 9). Allocates nothing.
void PolygonValuesFor(const SetupValues& setup, std::int32_t row_count, std::int32_t col_count,
                      PolygonValues& polygon);

// Fills columns 0 .. ColCount - 2 of row `row.RowIndex` with the polygon
// (nothing when it has no side), leaving every point whose KeepMask byte is
// nonzero as the host supplied it.
void PolygonColumnsSet(const PolygonValues& polygon, const RowValues& row, CSGrid grid);
