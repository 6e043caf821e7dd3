// What the live view and --watch add between a save and the new shape:
// `Watch/SaveToWake/<way>` times one save, from its first system call to
// FileWatch::WaitForChange reporting it (the coalescing wait included);
// `Watch/WriteSettingValue` one value written into a settings file the way
// the page's edits are (read, compare, temporary file, fsync, rename, folder
// fsync).
#include "watch_bench.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "watch/file_watch.h"
#include "watch/settings_edit.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one benchmark, removed after it.
struct ScratchFolder {
  fs::path Path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "merovane-watch-bench-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
};

enum class SaveWay { InPlace, Rename };

void SaveToWake(benchmark::State& state, SaveWay way) {
  const ScratchFolder folder;
  const fs::path file = folder.Path / "ring.ini", temporary = folder.Path / ".ring.ini.new";
  std::ofstream(file) << "[Setup]\nType=0\n";
  FileWatch watch(file);
  int type = 0;
  for (auto _ : state) {
    const std::string bytes = "[Setup]\nType=" + std::to_string(++type % 8) + "\n";
    const auto start = std::chrono::steady_clock::now();
    std::ofstream(way == SaveWay::InPlace ? file : temporary) << bytes;
    if (way == SaveWay::Rename) fs::rename(temporary, file);
    const bool woken = watch.WaitForChange();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!woken) {
      state.SkipWithError("the watch stopped");
      break;
    }
    state.SetIterationTime(took.count());
  }
}

void WriteOneValue(benchmark::State& state) {
  const ScratchFolder folder;
  const fs::path file = folder.Path / "ring.ini";
  std::ofstream(file) << "; the ring\n[Setup]\nType=0\nColumns=0\nR1=20\n";
  std::string fingerprint = ReadSettingsFileText(file).Fingerprint;
  int columns = 0;
  for (auto _ : state) {
    columns = columns == 4 ? 5 : 4;
    const SettingWriteResult result = WriteSettingValue(file, "Columns", std::to_string(columns), fingerprint);
    if (result.Outcome != SettingWrite::Written) {
      state.SkipWithError("the write met a conflict");
      break;
    }
    fingerprint = result.Now.Fingerprint;
  }
}

}  // namespace

void RegisterWatchBenchmarks() {
  benchmark::RegisterBenchmark("Watch/SaveToWake/in_place", SaveToWake, SaveWay::InPlace)
      ->UseManualTime()
      ->Iterations(50)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Watch/SaveToWake/rename", SaveToWake, SaveWay::Rename)
      ->UseManualTime()
      ->Iterations(50)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Watch/WriteSettingValue", WriteOneValue)->Iterations(50)->Unit(benchmark::kMillisecond);
}

}  // namespace bench
