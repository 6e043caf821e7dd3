#include "core/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemory() {
#if defined(__GLIBC__)
  // Freed room at the top of the heap goes back to the system only beyond
  // this much; and blocks up to this size come from the heap rather than
  // from mappings of their own, which are unmapped when freed.
  constexpr int KeptBytes = 64 << 20;
  constexpr int OwnMappingFrom = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, KeptBytes);
  mallopt(M_MMAP_THRESHOLD, OwnMappingFrom);
#endif
}
