// One settings load in a process of its own, for the reader's memory
// benchmark: loads the library with dlopen, calls PluginExecKZ3 once on a
// small file (ICU's data, the locale and the record are in place after it),
// resets the process's peak of resident memory, and calls it on the file to
// measure. Prints "peak_bytes call_ns rows": the resident memory the call
// added at its peak, its time, and the rows of the grid it generated.
// Links nothing of the library's.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "merovane.h"

namespace {

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes, or -1.
long long StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

std::u16string Utf16(const char* ascii) {
  std::u16string units;
  for (; *ascii; ++ascii) units.push_back(static_cast<unsigned char>(*ascii));
  return units;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LIBRARY WARM_SETTINGS SETTINGS\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const auto exec = reinterpret_cast<MerovaneExecFn>(dlsym(library, "PluginExecKZ3"));
  const auto error = reinterpret_cast<MerovaneErrFn>(dlsym(library, "PluginErrKZ3"));
  if (exec == nullptr || error == nullptr) return 1;

  std::vector<unsigned char> grid(MEROVANE_GRID_SIZE, 0);
  const std::u16string warm = Utf16(argv[2]), measured = Utf16(argv[3]);
  const char16_t* holder = warm.c_str();
  exec(&holder, grid.data());

  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long long before = StatusBytes("VmRSS");
  holder = measured.c_str();
  const auto start = std::chrono::steady_clock::now();
  exec(&holder, grid.data());
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  const long long peak = StatusBytes("VmHWM");
  if (error() != nullptr || before < 0 || peak < 0) {
    std::fprintf(stderr, "the call or the measurement failed\n");
    return 1;
  }
  std::int32_t rows = 0;
  std::memcpy(&rows, grid.data() + MEROVANE_OFFSET_ROW_COUNT, sizeof rows);
  std::printf("%lld %lld %d\n", peak - before, static_cast<long long>(nanoseconds), rows);
  return 0;
}
