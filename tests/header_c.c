/*
 * The public header as a C11 host author compiles it (-std=c11 -Wall -Wextra
 * -Wpedantic -Werror): included twice, every macro used, the prototypes
 * assignable to the function-pointer types (so both carry the same calling
 * convention), and the layout's numbers as the exchange format fixes them.
 */
#include "merovane.h"
#include "merovane.h"

_Static_assert(MEROVANE_OFFSET_FILLED == 0, "Filled");
_Static_assert(MEROVANE_OFFSET_ROW_COUNT == 4 && MEROVANE_OFFSET_COL_COUNT == 8, "the counts");
_Static_assert(MEROVANE_OFFSET_POINTS == 432 && MEROVANE_POINT_SIZE == 24, "Points");
_Static_assert(MEROVANE_POINT_OFFSET(2, 3) == 432 + 2 * 6168 + 3 * 24, "Points[2][3]");
_Static_assert(MEROVANE_OFFSET_KEEP_MASK == 3236833, "KeepMask starts at an odd offset");
_Static_assert(MEROVANE_KEEP_MASK_OFFSET(256, 256) == MEROVANE_GRID_SIZE - 1, "KeepMask is the record's end");
_Static_assert(MEROVANE_GRID_SIZE == 3302882 && MEROVANE_GRID_MAX == 257, "the record's size");
_Static_assert(sizeof(MerovaneUnit) == 2, "UTF-16 code units");

/* Defined here in the header's own terms, as the library defines them. */
MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL HeaderCheckName(void);
MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL HeaderCheckName(void) { return 0; }

int main(void) {
  /* Each prototype converts to its pointer type only if the two agree on
   * the calling convention; -Werror turns a mismatch into a failure. */
  const MerovaneExecFn exec = PluginExecKZ3;
  const MerovaneErrFn err = PluginErrKZ3;
  const MerovaneNameFn name = PluginNameKZ3;
  const MerovaneRgstFn rgst = PluginRgstKZ3;
  const MerovaneNameFn local = HeaderCheckName;
  (void)exec;
  (void)err;
  (void)rgst;
  const MerovaneUnit *display = name();
  return display != 0 && display[0] == '"' && local() == 0 ? 0 : 1;
}
