// The generation benchmarks and what the host benchmarks share with them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/plugin_library.h"
#include "merovane.h"

namespace bench {

// The built library, loaded once by the host's own loader.
const PluginLibrary& LoadedPlugin();

// A zeroed host record.
std::vector<std::uint8_t> NewGrid();

// One PluginExecKZ3 call on `path`; marks the benchmark failed when the
// library reports an error.
void ExecOrFail(benchmark::State& state, const std::u16string& path, std::uint8_t* grid);

// An ASCII path as the UTF-16 the library takes.
std::u16string Utf16(const std::string& ascii);

void RegisterGenerationBenchmarks();

}  // namespace bench
