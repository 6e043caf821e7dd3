// The polygon cross-section: 3 to 8 sides sharing the row's columns by a
// fixed table, turned by the twist, with straight or collapsed sides.
#pragma once

#include <cstdint>

#include "uExecute.h"

inline constexpr int SideSplitMinExponent = 3;  // ColCount 9
inline constexpr int SideSplitMaxExponent = 5;  // ColCount 33
inline constexpr int MinSides = 3;
inline constexpr int MaxSides = 8;

// Grid columns per side, by grid-width exponent k (ColCount - 1 = 2^k, from
// k = 3), side count (from 3) and side index. Each row sums to 2^k and reads
// the same both ways; slots past the side count hold 0.
extern const std::int32_t SideSplitTable[SideSplitMaxExponent - SideSplitMinExponent + 1][MaxSides - MinSides + 1]
                                        [MaxSides];

inline bool PolygonSidesSupported(std::int32_t columns) { return columns >= MinSides && columns <= MaxSides; }

// Fills columns 0 .. ColCount - 2 of the row with the polygon of
// setup.Columns sides (3 to 8; a negative count writes nothing), leaving
// every point whose KeepMask byte is nonzero as the host supplied it.
void PolygonColumnsSet(const SetupValues& setup, const RowValues& row, CSGrid* grid);
