// The generation measured against its floor: whole PluginExecKZ3 calls
// through dlopen (settings kept and new), RegLoad and Execute alone, the floor of reading the file and
// of computing the points, and the cold first call in a fresh process.
#include "generation_bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "child_process.h"
#include "floor.h"
#include "merovane.h"
#include "uExecute.h"
#include "uRegLoad.h"

namespace bench {

const PluginLibrary& LoadedPlugin() {
  static const PluginLibrary library = LoadPluginLibrary(MEROVANE_LIBRARY_PATH);  // throws HostError, naming why
  return library;
}

std::vector<std::uint8_t> NewGrid() { return std::vector<std::uint8_t>(MEROVANE_GRID_SIZE, 0); }

void ExecOrFail(benchmark::State& state, const std::u16string& path, std::uint8_t* grid) {
  const char16_t* holder = path.c_str();
  LoadedPlugin().Exec(&holder, grid);
  if (LoadedPlugin().Err() != nullptr) state.SkipWithError("the generation failed");
}

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

namespace {

void WholeCall(benchmark::State& state, std::string_view name) {
  const std::u16string path = Utf16(Files().PathOf(name));
  std::vector<std::uint8_t> grid = NewGrid();
  ExecOrFail(state, path, grid.data());  // warm: the cold call has a figure of its own
  for (auto _ : state) {
    const char16_t* holder = path.c_str();
    LoadedPlugin().Exec(&holder, grid.data());
    benchmark::ClobberMemory();
  }
  if (LoadedPlugin().Err() != nullptr) state.SkipWithError("the generation failed");
}

// The call a user sees after changing Type or Count (new row angles) or a
// polygon's Twsit (new vertex angles): one PluginExecKZ3 whose angles of that
// kind are not kept yet, so it computes them. The column angles depend on the
// grid width only and stay kept.
void WholeCallNewSettings(benchmark::State& state, std::string_view name, Change change) {
  std::vector<std::u16string> paths;
  for (const std::string& path : Files().VariantPaths(name, change)) paths.push_back(Utf16(path));
  std::vector<std::uint8_t> grid = NewGrid();
  for (const std::u16string& path : paths) ExecOrFail(state, path, grid.data());  // code and files warm
  std::size_t next = 0;
  for (auto _ : state) {
    const char16_t* holder = paths[next].c_str();
    LoadedPlugin().Exec(&holder, grid.data());
    benchmark::ClobberMemory();
    next = next + 1 == paths.size() ? 0 : next + 1;
  }
  if (LoadedPlugin().Err() != nullptr) state.SkipWithError("the generation failed");
}

void RegLoadAlone(benchmark::State& state, std::string_view name) {
  const std::u16string path = Utf16(Files().PathOf(name));
  for (auto _ : state) {
    SetupValues setup = RegLoad(path);
    benchmark::DoNotOptimize(setup);
  }
}

void ExecuteAlone(benchmark::State& state, std::string_view name) {
  const SetupValues setup = RegLoad(Utf16(Files().PathOf(name)));
  std::vector<std::uint8_t> grid = NewGrid();
  Execute(setup, CSGrid(grid.data()));
  for (auto _ : state) {
    Execute(setup, CSGrid(grid.data()));
    benchmark::ClobberMemory();
  }
}

void FloorReadAlone(benchmark::State& state, std::string_view name) {
  const std::string path = Files().PathOf(name);
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    const long got = FloorRead(path, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(got);
    if (got <= 0) {
      state.SkipWithError("the floor read failed");
      break;
    }
  }
}

void FloorComputeAlone(benchmark::State& state, std::string_view name) {
  const SetupValues setup = RegLoad(Utf16(Files().PathOf(name)));
  // The floor must write what the library writes, bit for bit.
  std::vector<std::uint8_t> library = NewGrid(), floor = NewGrid();
  Execute(setup, CSGrid(library.data()));
  FloorCompute(setup, floor.data());
  if (library != floor) {
    state.SkipWithError("the floor does not write the library's points");
    return;
  }
  for (auto _ : state) {
    FloorCompute(setup, floor.data());
    benchmark::ClobberMemory();
  }
}

// Runs the cold-call helper once: load, first call and second call in ns.
bool RunColdCall(long long (&times)[3]) {
  const std::optional<std::string> out =
      RunProgram(MEROVANE_COLD_CALL_PATH, {MEROVANE_LIBRARY_PATH, Files().PathOf(DefaultCase)});
  return out && std::sscanf(out->c_str(), "%lld %lld %lld", &times[0], &times[1], &times[2]) == 3;
}

// One fresh process per iteration; the figure is the part `which` names
// (0: dlopen, 1: first call, 2: second call).
void Cold(benchmark::State& state, int which) {
  for (auto _ : state) {
    long long times[3];
    if (!RunColdCall(times)) {
      state.SkipWithError("the cold-call helper failed");
      break;
    }
    state.SetIterationTime(static_cast<double>(times[which]) / 1e9);
  }
}

}  // namespace

void RegisterGenerationBenchmarks() {
  for (const SettingsCase& c : SettingsCases) {
    benchmark::RegisterBenchmark(("WholeCall/" + std::string(c.Name)).c_str(), WholeCall, c.Name)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const SettingsCase& c : SettingsCases) {
    benchmark::RegisterBenchmark(("WholeCallNewType/" + std::string(c.Name)).c_str(), WholeCallNewSettings, c.Name,
                                 Change::TypeOrCount)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const SettingsCase& c : SettingsCases) {
    if (c.Name.starts_with("round/")) continue;
    benchmark::RegisterBenchmark(("WholeCallNewTwist/" + std::string(c.Name)).c_str(), WholeCallNewSettings, c.Name,
                                 Change::Twist)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark(("RegLoad/" + std::string(DefaultCase)).c_str(), RegLoadAlone, DefaultCase)
      ->Unit(benchmark::kMicrosecond);
  for (const SettingsCase& c : SettingsCases) {
    benchmark::RegisterBenchmark(("Execute/" + std::string(c.Name)).c_str(), ExecuteAlone, c.Name)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Floor/Read", FloorReadAlone, DefaultCase)->Unit(benchmark::kMicrosecond);
  for (const SettingsCase& c : SettingsCases) {
    if (c.Name.starts_with("round/")) {
      benchmark::RegisterBenchmark(("Floor/Compute/" + std::string(c.Name)).c_str(), FloorComputeAlone, c.Name)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // A process start per iteration: a few dozen are enough.
  benchmark::RegisterBenchmark("Cold/Load", Cold, 0)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Cold/FirstCall", Cold, 1)
      ->UseManualTime()
      ->Iterations(20)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace bench
