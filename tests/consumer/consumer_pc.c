/* Built with the flags of `pkg-config --cflags --libs merovane`: links the
 * installed libMerovane and generates the default ring through it. */
#include <stdlib.h>

#include "default_ring.h"
#include "merovane.h"

int main(void) {
  unsigned char *grid = calloc(MEROVANE_GRID_SIZE, 1);
  if (grid == NULL) return 1;
  const MerovaneUnit *no_path = NULL; /* the holder's path field: built-in defaults */
  PluginExecKZ3(&no_path, grid);
  const int result = CheckDefaultRing(grid);
  free(grid);
  return result;
}
