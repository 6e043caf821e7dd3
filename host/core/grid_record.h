// The host-owned grid record and reading what the library wrote into it, by
// the named offsets of merovane.h. Shared by the host, the tests and the
// benchmarks, so that the record is read one way everywhere.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "merovane.h"

struct GridPoint {
  double x, y, z;
};

// Hands out whole pages of their own (anonymous mappings), which the kernel
// gives as zeros and backs with memory only where they are written. A
// vector of bytes made with its size alone writes nothing: of the record's
// 3.3 MB a generation writes a few dozen KB, and zero-filling the rest took
// longer than the generation itself.
template <typename T>
struct RecordPageAllocator {
  using value_type = T;
  RecordPageAllocator() = default;
  template <typename U>
  RecordPageAllocator(const RecordPageAllocator<U>&) {}

  T* allocate(std::size_t count) {
    void* pages = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(pages);
  }
  void deallocate(T* pages, std::size_t count) { munmap(pages, count * sizeof(T)); }
  // Value-initialising a byte would write the zero the page already holds.
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(static_cast<Arguments&&>(arguments)...);
  }
  template <typename U>
  bool operator==(const RecordPageAllocator<U>&) const {
    return true;
  }
};

using RecordBytes = std::vector<std::uint8_t, RecordPageAllocator<std::uint8_t>>;

struct GridRecord {
  // At least MEROVANE_GRID_SIZE bytes, each set to `fill`: a host's record
  // may go on past the bytes the library can touch. A zero fill writes
  // nothing (fresh pages are zeros).
  explicit GridRecord(std::size_t size = MEROVANE_GRID_SIZE, std::uint8_t fill = 0)
      : Bytes(fill == 0 ? RecordBytes(size) : RecordBytes(size, fill)) {}

  RecordBytes Bytes;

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
