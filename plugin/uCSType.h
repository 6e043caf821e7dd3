// The host's grid record (CSGrid): bytes at fixed offsets, read and written
// only through these helpers with memcpy, since the record has no alignment
// and KeepMask starts at an odd offset.
#pragma once

#include <cstdint>
#include <cstring>

#include "merovane.h"
#include "uDbl3D.h"

using CSGrid = std::uint8_t;  // the record is addressed as bytes

inline constexpr int GridMax = MEROVANE_GRID_MAX;

inline std::size_t PointOffset(int row, int col) { return MEROVANE_POINT_OFFSET(row, col); }

inline void SetFilled(CSGrid* grid) { grid[MEROVANE_OFFSET_FILLED] = 1; }

inline void WriteInt32(CSGrid* grid, std::size_t offset, std::int32_t value) {
  std::memcpy(grid + offset, &value, sizeof value);
}

inline std::int32_t ReadInt32(const CSGrid* grid, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, grid + offset, sizeof value);
  return value;
}

inline void WritePoint(CSGrid* grid, int row, int col, const Dbl3D& point) {
  std::memcpy(grid + PointOffset(row, col), &point, sizeof point);
}

inline Dbl3D ReadPoint(const CSGrid* grid, int row, int col) {
  Dbl3D point;
  std::memcpy(&point, grid + PointOffset(row, col), sizeof point);
  return point;
}

// A byte-for-byte copy of one point onto another, through a local copy so
// that the compiler inlines it (a memmove call per point is not).
inline void CopyPoint(CSGrid* grid, int from_row, int from_col, int to_row, int to_col) {
  unsigned char bytes[MEROVANE_POINT_SIZE];
  std::memcpy(bytes, grid + PointOffset(from_row, from_col), sizeof bytes);
  std::memcpy(grid + PointOffset(to_row, to_col), bytes, sizeof bytes);
}

inline bool KeepMaskSet(const CSGrid* grid, int row, int col) {
  return grid[MEROVANE_KEEP_MASK_OFFSET(row, col)] != 0;
}
