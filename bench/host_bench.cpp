// The host stand-in's share of the default ring: the mesh built in memory
// from the grid (points, normals, texture coordinates, indices: what a
// renderer takes), the same through the general passes alone, the same
// smoothed 4 times over (set against the plain build) and that grid's
// filling in alone, the plain mesh
// written to a .glb file, and the whole
// `merovane generate examples/defaults.ini -o x.glb` process, with the
// same for a .3mf and for `preview -o x.png` (these two load the program's
// heavy module); and the self-intersection check on the default ring, on
// the 129 x 9 grid and on a finer ring (129 x 129, as a smoothed surface),
// beside CGAL's generic check on the same meshes. MEROVANE_BENCH_BASELINE_HOST=<another build's merovane>
// adds the same processes for that program (…/baseline), to compare in one
// run.
#include "host_bench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_cases.h"
#include "child_process.h"
#include "core/file_write.h"
#include "core/grid_record.h"
#include "generation_bench.h"
#include "mesh/mesh_build.h"
#include "formats/mesh_export.h"
#include "generation/surface.h"
#include "mesh/mesh_passes.h"
#include "mesh/self_intersection.h"
#include "mesh/smooth_grid.h"

namespace bench {
namespace {

// The round tube's shading; the default ring has no polygon corners.
constexpr TubeShading Shading = TubeShading::Smooth;
constexpr VertexAttributes RendererAttributes{NormalKind::Vertex, true};
constexpr int SmoothBenchmarked = 4;

GridRecord GeneratedGrid(benchmark::State& state, std::string_view name = DefaultCase) {
  GridRecord grid;
  ExecOrFail(state, Utf16(Files().PathOf(name)), grid.Bytes.data());
  return grid;
}

void MeshBuild(benchmark::State& state) {
  const GridRecord grid = GeneratedGrid(state);
  for (auto _ : state) {
    const FlatMesh flat = FlattenMesh(BuildSurfaceMesh(grid, Shading), RendererAttributes);
    benchmark::DoNotOptimize(flat.Indices.data());
  }
}

// The same ring smoothed 4 times over (16 times the points), to set
// against the plain build in one run.
void MeshBuildSmoothed(benchmark::State& state) {
  const GridRecord grid = GeneratedGrid(state);
  for (auto _ : state) {
    const FlatMesh flat = FlattenMesh(BuildSurfaceMesh(grid, Shading, SmoothBenchmarked), RendererAttributes);
    benchmark::DoNotOptimize(flat.Indices.data());
  }
}

// The smoothed build's own share: the library's grid filled in 4 times
// over, before any mesh pass.
void SmoothGridOnly(benchmark::State& state) {
  const GridRecord grid = GeneratedGrid(state);
  for (auto _ : state) {
    const SmoothedGrid smoothed = SmoothGrid(grid, SmoothBenchmarked, false);
    benchmark::DoNotOptimize(smoothed.Values.data());
  }
}

// The same mesh through the general passes alone (what a grid that is not
// regular takes), to set against the regular grid's passes in one run.
void MeshBuildGeneralPasses(benchmark::State& state) {
  const GridRecord grid = GeneratedGrid(state);
  for (auto _ : state) {
    const FlatMesh flat = FlattenMesh(mesh_passes::BuildWithGeneralPasses(grid, Shading), RendererAttributes);
    benchmark::DoNotOptimize(flat.Indices.data());
  }
}

void MeshBuildAndGlbWrite(benchmark::State& state) {
  const GridRecord grid = GeneratedGrid(state);
  const std::string path = Files().Folder() + "/ring.glb";
  for (auto _ : state) {
    WriteFiles(GltfMeshFiles(BuildSurfaceMesh(grid, Shading), MeshFormat::Glb, path, "defaults"));
  }
}

// What a viewer waits for: the library's call and the mesh it draws.
void WholeCallAndMeshBuild(benchmark::State& state) {
  const std::u16string path = Utf16(Files().PathOf(DefaultCase));
  GridRecord grid;
  ExecOrFail(state, path, grid.Bytes.data());
  for (auto _ : state) {
    const char16_t* holder = path.c_str();
    LoadedPlugin().Exec(&holder, grid.Bytes.data());
    const FlatMesh flat = FlattenMesh(BuildSurfaceMesh(grid, Shading), RendererAttributes);
    benchmark::DoNotOptimize(flat.Indices.data());
  }
}

// What the Python package's generate(path) and .mesh() run below Python:
// the library's call, the settings read beside it, the provenance and the
// welded mesh (generation/surface.h); scripts/bench.sh peer sets the
// package's time against this.
void GenerateSurfaceFromFile(benchmark::State& state) {
  const std::string path = Files().PathOf(DefaultCase);
  for (auto _ : state) {
    const Surface surface = GenerateSurface(LoadedPlugin(), path);
    benchmark::DoNotOptimize(surface.Mesh.Triangles.data());
  }
}

// The crossing triangle pairs of a mesh already built (none cross in
// either case: every candidate pair of neighbours is checked and let go).
void TimeCrossings(benchmark::State& state, const SurfaceMesh& mesh,
                   std::optional<Crossings> (*find)(const SurfaceMesh&)) {
  for (auto _ : state) {
    const std::optional<Crossings> crossings = find(mesh);
    if (!crossings || crossings->Pairs != 0) {
      state.SkipWithError("the tube should not run into itself");
      break;
    }
    benchmark::DoNotOptimize(crossings->Pairs);
  }
}

void SelfIntersection(benchmark::State& state, std::string_view name,
                      std::optional<Crossings> (*find)(const SurfaceMesh&)) {
  TimeCrossings(state, BuildSurfaceMesh(GeneratedGrid(state, name), Shading), find);
}

// A round tube round a circle in the plane z = 0 on a rows x cols grid: the
// default ring's radii with Count 1, on a grid finer than the library's,
// as a smoothed surface is.
GridRecord FinerRing(int rows, int cols) {
  constexpr double ring = 0.7578125, tube = 0.078125;
  GridRecord grid;
  const std::int32_t counts[2] = {rows, cols};
  std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_ROW_COUNT, &counts[0], sizeof counts[0]);
  std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_COL_COUNT, &counts[1], sizeof counts[1]);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const double sweep = 2 * std::numbers::pi * (i % (rows - 1)) / (rows - 1);
      const double around = 2 * std::numbers::pi * (j % (cols - 1)) / (cols - 1);
      const double radial = ring + tube * std::sin(around);
      const GridPoint point{std::sin(sweep) * radial, std::cos(sweep) * radial, tube * std::cos(around)};
      std::memcpy(grid.Bytes.data() + MEROVANE_POINT_OFFSET(i, j), &point, sizeof point);
    }
  }
  return grid;
}

void FinerSelfIntersection(benchmark::State& state, std::optional<Crossings> (*find)(const SurfaceMesh&)) {
  TimeCrossings(state, BuildSurfaceMesh(FinerRing(129, 129), Shading), find);
}

// One whole `HOST COMMAND SETTINGS -q -o FOLDER/process.EXTENSION` per
// iteration, from starting the process to its exit, settings file in the
// page cache.
void Process(benchmark::State& state, std::string host, std::string command, std::string extension) {
  const std::vector<std::string> arguments{command, Files().PathOf(DefaultCase), "-q", "-o",
                                           Files().Folder() + "/process" + extension};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ran = RunProgram(host, arguments).has_value();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!ran) {
      state.SkipWithError((host + " " + command + " failed").c_str());
      break;
    }
    state.SetIterationTime(took.count());
  }
}

}  // namespace

void RegisterHostBenchmarks() {
  benchmark::RegisterBenchmark("Host/MeshBuild", MeshBuild)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/MeshBuildGeneralPasses", MeshBuildGeneralPasses)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/MeshBuildSmoothed4", MeshBuildSmoothed)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/SmoothGrid4", SmoothGridOnly)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/MeshBuildAndGlbWrite", MeshBuildAndGlbWrite)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/WholeCallAndMeshBuild", WholeCallAndMeshBuild)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/GenerateSurface", GenerateSurfaceFromFile)->Unit(benchmark::kMicrosecond);
  for (const std::string_view name : {"round/33x33", "round/129x9"}) {
    benchmark::RegisterBenchmark(("Host/SelfIntersection/" + std::string(name)).c_str(), SelfIntersection, name,
                                 FindCrossings)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Host/SelfIntersectionGeneric/" + std::string(name)).c_str(), SelfIntersection,
                                 name, FindCrossingsGenerically)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Host/SelfIntersection/finer/129x129", FinerSelfIntersection, FindCrossings)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/SelfIntersectionGeneric/finer/129x129", FinerSelfIntersection,
                               FindCrossingsGenerically)
      ->Unit(benchmark::kMicrosecond);
  // A process start per iteration: a few dozen are enough.
  const char* baseline = std::getenv("MEROVANE_BENCH_BASELINE_HOST");
  for (const auto& [name, command, extension] : {std::array<const char*, 3>{"GlbProcess", "generate", ".glb"},
                                                 std::array<const char*, 3>{"ThreeMfProcess", "generate", ".3mf"},
                                                 std::array<const char*, 3>{"PictureProcess", "preview", ".png"}}) {
    std::vector<std::pair<std::string, std::string>> hosts{{"Host/" + std::string(name), MEROVANE_HOST_PATH}};
    if (baseline != nullptr && *baseline != 0) hosts.push_back({"Host/" + std::string(name) + "/baseline", baseline});
    for (const auto& [title, host] : hosts) {
      benchmark::RegisterBenchmark(title.c_str(), Process, host, std::string(command), std::string(extension))
          ->UseManualTime()
          ->Iterations(40)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace bench
