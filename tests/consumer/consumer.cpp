// Links the installed libMerovane found by find_package(Merovane) and
// generates the default ring through its export.
#include <vector>

#include "default_ring.h"
#include "merovane.h"

int main() {
  std::vector<unsigned char> grid(MEROVANE_GRID_SIZE, 0);
  const MerovaneUnit* no_path = nullptr;  // the holder's path field: built-in defaults
  PluginExecKZ3(&no_path, grid.data());
  return CheckDefaultRing(grid.data());
}
