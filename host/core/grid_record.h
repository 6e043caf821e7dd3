// The host-owned grid record and reading its points.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "merovane.h"

struct GridPoint {
  double x, y, z;
};

struct GridRecord {
  std::vector<std::uint8_t> Bytes = std::vector<std::uint8_t>(MEROVANE_GRID_SIZE, 0);

  std::int32_t RowCount() const { return ReadInt32(MEROVANE_OFFSET_ROW_COUNT); }
  std::int32_t ColCount() const { return ReadInt32(MEROVANE_OFFSET_COL_COUNT); }
  GridPoint Point(int row, int col) const {
    GridPoint point;
    std::memcpy(&point, Bytes.data() + MEROVANE_POINT_OFFSET(row, col), sizeof point);
    return point;
  }

 private:
  std::int32_t ReadInt32(std::size_t offset) const {
    std::int32_t value;
    std::memcpy(&value, Bytes.data() + offset, sizeof value);
    return value;
  }
};
