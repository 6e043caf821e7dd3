// The reader on large settings files: one PluginExecKZ3 call per fresh
// process (bench/reader_call.cpp), on files of 1, 10 and 100 MB of short
// lines, of headers only and of non-ASCII keys. Each figure is the call's
// time; its counters are the resident memory the call added at its peak
// over the file's size, and the time per MB (10^6 bytes) of file.
//
// MEROVANE_BENCH_BASELINE_LIBRARY=<another build's libMerovane.so> adds the
// same cases for that library ("…/baseline"), to compare within one run.
#include "reader_bench.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "child_process.h"

namespace bench {
namespace {

struct FileShape {
  const char* Name;
  const char* Head;      // written once
  const char* Repeated;  // written until the file has its size
  const char* Tail;      // written once, at the end
};

// "Aspect rate = 1" is read in every shape (the grid then has 65 rows), so
// the lookups run to the end of the file. Headers come before the Setup
// section, so that every one of them is compared with "Setup".
constexpr FileShape Shapes[] = {
    {"lines", "[Setup]\nAspect rate=1\n", "k=v\n", ""},
    {"headers", "", "[Section]\n", "[Setup]\nAspect rate=1\n"},
    {"non-ascii-keys", "[Setup]\nAspect rate=1\n",
     "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87=\xD0\xB7\xD0\xBD\xD0\xB0\xD1\x87\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5\n", ""},  // ключ=значение
};
constexpr std::size_t Megabytes[] = {1, 10, 100};

// A folder of its own under the system's temporary directory, removed when
// the program ends; each benchmark writes its file there and removes it.
const std::string& Folder() {
  static const struct Holder {
    std::string Path;
    Holder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "merovane-reader-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
      Path = pattern;
      std::ofstream(Path + "/warm.ini") << "[Setup]\nAspect rate=1\n";
    }
    ~Holder() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  } holder;
  return holder.Path;
}

std::size_t WriteFile(const std::string& path, const FileShape& shape, std::size_t size) {
  std::string bytes = shape.Head;
  const std::string repeated = shape.Repeated, tail = shape.Tail;
  bytes.reserve(size + repeated.size());
  while (bytes.size() + tail.size() < size) bytes += repeated;
  bytes += tail;
  std::ofstream(path, std::ios::binary) << bytes;
  return bytes.size();
}

void ReaderCall(benchmark::State& state, const FileShape& shape, std::size_t megabytes, std::string library) {
  const std::string path = Folder() + "/" + shape.Name + "-" + std::to_string(megabytes) + ".ini";
  const std::size_t size = WriteFile(path, shape, megabytes * 1000000);
  double peak_total = 0, seconds_total = 0;
  for (auto _ : state) {
    const std::optional<std::string> out =
        RunProgram(MEROVANE_READER_CALL_PATH, {library, Folder() + "/warm.ini", path});
    long long peak = 0, nanoseconds = 0;
    int rows = 0;
    if (!out || std::sscanf(out->c_str(), "%lld %lld %d", &peak, &nanoseconds, &rows) != 3 || rows != 65) {
      state.SkipWithError("the reader call failed");
      break;
    }
    state.SetIterationTime(static_cast<double>(nanoseconds) / 1e9);
    peak_total += static_cast<double>(peak);
    seconds_total += static_cast<double>(nanoseconds) / 1e9;
  }
  std::filesystem::remove(path);
  const double iterations = static_cast<double>(state.iterations());
  if (iterations == 0) return;
  state.counters["peak/size"] = peak_total / iterations / static_cast<double>(size);
  state.counters["peak_MB"] = peak_total / iterations / 1e6;
  state.counters["ms/MB"] = seconds_total / iterations * 1e3 / (static_cast<double>(size) / 1e6);
}

void Register(const std::string& suffix, const std::string& library) {
  for (const FileShape& shape : Shapes) {
    for (const std::size_t megabytes : Megabytes) {
      const std::string name = std::string("Reader/") + shape.Name + "/" + std::to_string(megabytes) + "MB" + suffix;
      benchmark::RegisterBenchmark(name.c_str(), ReaderCall, shape, megabytes, library)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

void RegisterReaderBenchmarks() {
  Register("", MEROVANE_LIBRARY_PATH);
  if (const char* baseline = std::getenv("MEROVANE_BENCH_BASELINE_LIBRARY"); baseline != nullptr && *baseline != 0) {
    Register("/baseline", baseline);
  }
}

}  // namespace bench
