// The host-owned grid record and reading what the library wrote into it, by
// the named offsets of merovane.h. Shared by the host, the tests and the
// benchmarks, so that the record is read one way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "merovane.h"

struct GridPoint {
  double x, y, z;
};

struct GridRecord {
  // At least MEROVANE_GRID_SIZE bytes, each set to `fill`: a host's record
  // may go on past the bytes the library can touch.
  explicit GridRecord(std::size_t size = MEROVANE_GRID_SIZE, std::uint8_t fill = 0) : Bytes(size, fill) {}

  std::vector<std::uint8_t> Bytes;

  std::uint8_t* data() { return Bytes.data(); }
  const std::uint8_t* data() const { return Bytes.data(); }
  std::int32_t RowCount() const { return Int32At(MEROVANE_OFFSET_ROW_COUNT); }
  std::int32_t ColCount() const { return Int32At(MEROVANE_OFFSET_COL_COUNT); }
  GridPoint Point(int row, int col) const {
    GridPoint point;
    std::memcpy(&point, Bytes.data() + MEROVANE_POINT_OFFSET(row, col), sizeof point);
    return point;
  }
  std::int32_t Int32At(std::size_t offset) const {
    std::int32_t value;
    std::memcpy(&value, Bytes.data() + offset, sizeof value);
    return value;
  }
};

static_assert(sizeof(GridPoint) == MEROVANE_POINT_SIZE, "a point is three doubles with no gap");
