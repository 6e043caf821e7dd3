// Execute allocates nothing: the global allocation functions are replaced by
// counting ones, and every generation path (round and polygon tubes on the
// three grids, the first call of each grid width, calls whose row angles are
// already kept and calls that evict them) runs between two readings of the
// count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "merovane.h"
#include "uExecute.h"

namespace {
std::atomic<long> Allocations{0};
}  // namespace

// operator new in every form ends in these two, or in the aligned ones. They
// take their memory from malloc, so free is the matching release (the
// compiler cannot see that through the replacement).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++Allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  ++Allocations;
  const auto alignment = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// The C allocator too (glibc's own entry points behind it), except under a
// sanitizer, which brings its own.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define MEROVANE_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  ++Allocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  ++Allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  ++Allocations;
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  ++Allocations;
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  ++Allocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  ++Allocations;
  *out = __libc_memalign(alignment, size);
  return *out == nullptr ? ENOMEM : 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

SetupValues Settings(std::int32_t aspect_rate, std::int32_t columns, std::int32_t type) {
  SetupValues setup = SetupDefaults;
  setup.AspectRate = aspect_rate;
  setup.Columns = columns;
  setup.Type = type;
  setup.Twist = columns != 0 ? 1 : 0;
  setup.Crystallized = columns % 2 == 0;
  return setup;
}

// The record is made before counting starts.
std::vector<std::uint8_t>& Record() {
  static std::vector<std::uint8_t> record(MEROVANE_GRID_SIZE, 0);
  return record;
}

TEST(NoAllocation, CountingSeesAllocations) {
  // Without this the zero below would prove nothing.
  const long before = Allocations.load();
  auto* boxed = new std::vector<int>(100);
  delete boxed;
  EXPECT_GE(Allocations.load() - before, 2);
#ifdef MEROVANE_COUNTS_MALLOC
  const long before_malloc = Allocations.load();
  void* raw = std::malloc(64);
  std::free(raw);
  EXPECT_EQ(Allocations.load() - before_malloc, 1);
#endif
}

TEST(NoAllocation, ExecuteAllocatesNothing) {
  std::uint8_t* grid = Record().data();
  // First calls of every width and shape, repeats whose row angles are kept,
  // and more distinct settings (types) than the kept sets so that some are
  // replaced.
  std::vector<SetupValues> settings;
  for (std::int32_t type = 0; type < 6; ++type) {
    for (std::int32_t aspect_rate = 0; aspect_rate <= 2; ++aspect_rate) {
      for (std::int32_t columns : {0, 3, 6, 8, -1, 2}) settings.push_back(Settings(aspect_rate, columns, type));
    }
  }
  const long before = Allocations.load();
  for (int pass = 0; pass < 2; ++pass) {
    for (const SetupValues& setup : settings) Execute(setup, CSGrid(grid));
  }
  EXPECT_EQ(Allocations.load() - before, 0);
  EXPECT_EQ(grid[MEROVANE_OFFSET_FILLED], 1);
}

}  // namespace
