// One cold generation in a process of its own: loads the library with
// dlopen, as a host does, and times the load and then the first and second
// PluginExecKZ3 calls. The first call pays for every first use (ICU's data,
// the locale, lazy symbol binding, page faults on the grid); the load pays for
// mapping the library and its dependencies and for reading the locale.
// Prints "load_ns first_call_ns second_call_ns". Links nothing of the
// library's.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "merovane.h"

namespace {

long long NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY SETTINGS\n", argv[0]);
    return 2;
  }
  // The host's record and path exist before the library is loaded.
  std::vector<unsigned char> grid(MEROVANE_GRID_SIZE, 0);
  std::u16string path;
  for (const char* c = argv[2]; *c; ++c) path.push_back(static_cast<unsigned char>(*c));
  const char16_t* holder = path.c_str();

  auto start = std::chrono::steady_clock::now();
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const auto exec = reinterpret_cast<MerovaneExecFn>(dlsym(library, "PluginExecKZ3"));
  const auto error = reinterpret_cast<MerovaneErrFn>(dlsym(library, "PluginErrKZ3"));
  const long long load = NanosecondsSince(start);
  if (exec == nullptr || error == nullptr) return 1;

  start = std::chrono::steady_clock::now();
  exec(&holder, grid.data());
  const long long first = NanosecondsSince(start);
  start = std::chrono::steady_clock::now();
  exec(&holder, grid.data());
  const long long second = NanosecondsSince(start);
  if (error() != nullptr || grid[0] != 1) {
    std::fprintf(stderr, "the generation failed\n");
    return 1;
  }
  std::printf("%lld %lld %lld\n", load, first, second);
  return 0;
}
