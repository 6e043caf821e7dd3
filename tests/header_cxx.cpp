// The public header as a C++20 host author compiles it (-std=c++20 -Wall
// -Wextra -Wpedantic -Werror): C linkage for the exports, the prototypes
// assignable to the function-pointer types, and the offsets usable in
// constant expressions.
#include "merovane.h"
#include "merovane.h"

#include <type_traits>

static_assert(MEROVANE_POINT_OFFSET(1, 0) - MEROVANE_POINT_OFFSET(0, 0) == MEROVANE_POINT_ROW_STRIDE);
static_assert(MEROVANE_KEEP_MASK_OFFSET(1, 0) - MEROVANE_KEEP_MASK_OFFSET(0, 0) == MEROVANE_GRID_MAX);
static_assert(MEROVANE_OFFSET_KEEP_MASK % 2 == 1, "KeepMask starts at an odd offset");
static_assert(std::is_same_v<MerovaneUnit, std::uint16_t>);

namespace {
constexpr std::size_t LastPoint = MEROVANE_POINT_OFFSET(MEROVANE_GRID_MAX - 1, MEROVANE_GRID_MAX - 1);
static_assert(LastPoint + MEROVANE_POINT_SIZE == MEROVANE_OFFSET_POINTS + MEROVANE_POINTS_SIZE);
}  // namespace

int main() {
  // Each prototype converts to its pointer type only if the two agree on
  // the calling convention.
  const MerovaneExecFn exec = PluginExecKZ3;
  const MerovaneErrFn err = PluginErrKZ3;
  const MerovaneNameFn name = &PluginNameKZ3;
  const MerovaneRgstFn rgst = &PluginRgstKZ3;
  static_cast<void>(exec);
  static_cast<void>(err);
  static_cast<void>(rgst);
  const MerovaneUnit* display = name();
  return display != nullptr && display[0] == u'"' ? 0 : 1;
}
