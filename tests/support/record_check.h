// What must hold of a host's record after a PluginExecKZ3 call that
// succeeded, checked against the record as it was before the call and the
// settings the library read. Shared by the property test and the fuzzer.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "merovane.h"
#include "record_rules.h"
#include "setup.h"

namespace testing_support {

// Nonzero when the library must have left point [row][col] as the host
// supplied it: every point where no cross-section is drawn, a polygon's
// points whose KeepMask byte is set, none of the round tube's.
inline bool LeftAlone(const settings::SetupValues& setup, const std::uint8_t* record, int row, int col) {
  switch (settings::CrossSectionFor(setup.Columns).Kind) {
    case settings::CrossSectionKind::Nothing: return true;
    case settings::CrossSectionKind::Polygon: return record[MEROVANE_KEEP_MASK_OFFSET(row, col)] != 0;
    case settings::CrossSectionKind::Round: return false;
  }
  return false;
}

// "" when the record `record` (of `size` bytes, `before` holding them as they
// were before the call) is what a generation from `setup` leaves, else the
// first problem found:
// - Filled is 1 and the grid is the shape the aspect rate names;
// - every coordinate of the used block is finite;
// - points the cross-section leaves alone still hold the host's bytes;
// - the seam column repeats column 0 and the closing row repeats row 0, byte
//   for byte;
// - every byte outside the used block, KeepMask included, is unchanged.
// `extra`, called for every written point of the fill as (row, col, xyz),
// may add a problem of its own.
template <typename ExtraCheck>
std::string CheckGeneratedRecord(const settings::SetupValues& setup, const std::uint8_t* record,
                                 const std::uint8_t* before, std::size_t size, ExtraCheck extra) {
  std::ostringstream problem;
  const auto unchanged = [&](std::size_t from, std::size_t to) {
    return std::memcmp(record + from, before + from, to - from) == 0;
  };
  std::int32_t rows, cols;
  std::memcpy(&rows, record + MEROVANE_OFFSET_ROW_COUNT, 4);
  std::memcpy(&cols, record + MEROVANE_OFFSET_COL_COUNT, 4);
  const settings::GridShape shape = settings::GridShapeFor(setup.AspectRate);
  if (record[MEROVANE_OFFSET_FILLED] != 1 || rows != shape.RowCount || cols != shape.ColCount) {
    problem << "Filled " << int(record[MEROVANE_OFFSET_FILLED]) << ", grid " << rows << " x " << cols;
    return problem.str();
  }
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const std::size_t at = MEROVANE_POINT_OFFSET(i, j);
      double xyz[3];
      std::memcpy(xyz, record + at, sizeof xyz);
      if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
        problem << "point [" << i << "][" << j << "] is not finite";
        return problem.str();
      }
      if (i == rows - 1 || j == cols - 1) continue;  // the copies, checked below
      if (LeftAlone(setup, record, i, j)) {
        if (!unchanged(at, at + MEROVANE_POINT_SIZE)) {
          problem << "point [" << i << "][" << j << "] should have been left alone";
          return problem.str();
        }
      } else if (std::string own = extra(i, j, xyz); !own.empty()) {
        return own;
      }
    }
    if (std::memcmp(record + MEROVANE_POINT_OFFSET(i, cols - 1), record + MEROVANE_POINT_OFFSET(i, 0),
                    MEROVANE_POINT_SIZE) != 0) {
      problem << "the seam point of row " << i << " is not a copy of column 0";
      return problem.str();
    }
  }
  if (std::memcmp(record + MEROVANE_POINT_OFFSET(rows - 1, 0), record + MEROVANE_POINT_OFFSET(0, 0),
                  MEROVANE_POINT_SIZE * static_cast<std::size_t>(cols)) != 0) {
    return "the closing row is not a copy of row 0";
  }
  bool outside = unchanged(MEROVANE_OFFSET_FILLED + 1, MEROVANE_OFFSET_ROW_COUNT) &&
                 unchanged(MEROVANE_OFFSET_COL_COUNT + 4, MEROVANE_OFFSET_POINTS) &&
                 unchanged(MEROVANE_POINT_OFFSET(rows, 0), size);
  for (int i = 0; i < rows; ++i) {
    outside = outside && unchanged(MEROVANE_POINT_OFFSET(i, cols), MEROVANE_POINT_OFFSET(i + 1, 0));
  }
  if (!outside) return "a byte outside the used block changed";
  return "";
}

inline std::string CheckGeneratedRecord(const settings::SetupValues& setup, const std::uint8_t* record,
                                        const std::uint8_t* before, std::size_t size) {
  return CheckGeneratedRecord(setup, record, before, size, [](int, int, const double*) { return std::string(); });
}

}  // namespace testing_support
