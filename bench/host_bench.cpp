// The host stand-in's share of the default ring: the mesh built in memory
// from the grid (points, normals, texture coordinates, indices: what a
// renderer takes), and that mesh written to a .glb file.
#include "host_bench.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench_cases.h"
#include "core/file_write.h"
#include "core/grid_record.h"
#include "generation_bench.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_export.h"

namespace bench {
namespace {

// The round tube's shading; the default ring has no polygon corners.
constexpr TubeShading Shading = TubeShading::Smooth;
constexpr VertexAttributes RendererAttributes{NormalKind::Vertex, true};

GridRecord GeneratedGrid(benchmark::State& state) {
  GridRecord grid;
  ExecOrFail(state, Utf16(Files().PathOf(DefaultCase)), grid.Bytes.data());
  return grid;
}

void MeshBuild(benchmark::State& state) {
  const GridRecord grid = GeneratedGrid(state);
  for (auto _ : state) {
    const FlatMesh flat = FlattenMesh(BuildSurfaceMesh(grid, Shading), RendererAttributes);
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

}  // namespace

void RegisterHostBenchmarks() {
  benchmark::RegisterBenchmark("Host/MeshBuild", MeshBuild)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/MeshBuildAndGlbWrite", MeshBuildAndGlbWrite)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Host/WholeCallAndMeshBuild", WholeCallAndMeshBuild)->Unit(benchmark::kMicrosecond);
}

}  // namespace bench
