// The host's grid record (CSGrid): its address, and its fields read and
// written at the record's named offsets with memcpy, since the record has no
// alignment and KeepMask starts at an odd offset. A grid is made only
// explicitly from the address the host passed, so that no other byte
// pointer passes for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "merovane.h"
#include "uDbl3D.h"

inline constexpr int GridMax = MEROVANE_GRID_MAX;

class CSGrid {
 public:
  // `record`: the host's record, at least MEROVANE_GRID_SIZE bytes; not owned.
  explicit CSGrid(void* record) : bytes_(static_cast<std::uint8_t*>(record)) {}

  // Sets Filled to 1.
  void SetFilled() { bytes_[MEROVANE_OFFSET_FILLED] = 1; }

  // RowCount and ColCount as stored in the record.
  void SetRowCount(std::int32_t count) { WriteInt32(MEROVANE_OFFSET_ROW_COUNT, count); }
  void SetColCount(std::int32_t count) { WriteInt32(MEROVANE_OFFSET_COL_COUNT, count); }
  std::int32_t RowCount() const { return ReadInt32(MEROVANE_OFFSET_ROW_COUNT); }
  std::int32_t ColCount() const { return ReadInt32(MEROVANE_OFFSET_COL_COUNT); }

  // Points[row][col], 0 <= row, col < GridMax. Written a coordinate at a
  // time rather than through a copy of the whole point, z first: so GCC
  // stores the round tube's height straight from the FPU into the record
  // (written last, it goes through the stack and a general register, which
  // made the 33 × 33 round tube about 6 % slower).
  void WritePoint(int row, int col, const Dbl3D& point) {
    std::uint8_t* const at = PointAt(row, col);
    std::memcpy(at + offsetof(Dbl3D, z), &point.z, sizeof point.z);
    std::memcpy(at + offsetof(Dbl3D, x), &point.x, sizeof point.x);
    std::memcpy(at + offsetof(Dbl3D, y), &point.y, sizeof point.y);
  }

  // A byte-for-byte copy of one point onto another, through a local copy so
  // that the compiler inlines it (a memmove call per point is not).
  void CopyPoint(int from_row, int from_col, int to_row, int to_col) {
    unsigned char bytes[MEROVANE_POINT_SIZE];
    std::memcpy(bytes, PointAt(from_row, from_col), sizeof bytes);
    std::memcpy(PointAt(to_row, to_col), bytes, sizeof bytes);
  }

  // Whether the host marked Points[row][col] to be kept (KeepMask nonzero).
  bool KeepMaskSet(int row, int col) const { return bytes_[MEROVANE_KEEP_MASK_OFFSET(row, col)] != 0; }

 private:
  // The first byte of Points[row][col].
  std::uint8_t* PointAt(int row, int col) const { return bytes_ + MEROVANE_POINT_OFFSET(row, col); }
  // The int32 field at `offset`, little-endian as the host stores it.
  void WriteInt32(std::size_t offset, std::int32_t value) { std::memcpy(bytes_ + offset, &value, sizeof value); }
  std::int32_t ReadInt32(std::size_t offset) const {
    std::int32_t value;
    std::memcpy(&value, bytes_ + offset, sizeof value);
    return value;
  }

  std::uint8_t* bytes_;
};
